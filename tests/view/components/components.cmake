vantrel_add_test(NAME tst_RemoteIconImage LABEL gui SOURCES tst_RemoteIconImage.cpp GUI)
