# The iCloud Photos client library; its fakes of Apple's services listen on 127.0.0.1 only.
vantrel_add_test(NAME tst_AppleSrp LABEL icloud SOURCES tst_AppleSrp.cpp LIBRARIES lumafold TIMEOUT 120)
vantrel_add_test(NAME tst_RecordParser LABEL icloud SOURCES tst_RecordParser.cpp LIBRARIES lumafold TIMEOUT 60)
vantrel_add_test(NAME tst_ICloudAuth LABEL icloud SOURCES tst_ICloudAuth.cpp LIBRARIES lumafold TIMEOUT 180)
vantrel_add_test(NAME tst_CloudKitClient LABEL icloud SOURCES tst_CloudKitClient.cpp LIBRARIES lumafold TIMEOUT 180)
