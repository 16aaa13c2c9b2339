vantrel_add_test(NAME tst_RemotePath LABEL core SOURCES tst_RemotePath.cpp)
