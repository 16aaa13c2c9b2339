vantrel_add_test(NAME tst_RemoteIconImage LABEL gui SOURCES tst_RemoteIconImage.cpp GUI)
vantrel_add_test(NAME tst_DialogSeams LABEL gui says-true SOURCES tst_DialogSeams.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_DialogCentring LABEL components desktop fail-fast SOURCES tst_DialogCentring.cpp GUI)
