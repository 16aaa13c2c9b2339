vantrel_add_test(NAME tst_FileSystemRecords LABEL core SOURCES tst_FileSystemRecords.cpp)
vantrel_add_test(NAME tst_ExtensionCodec LABEL core SOURCES tst_ExtensionCodec.cpp)
