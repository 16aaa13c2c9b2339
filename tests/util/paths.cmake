vantrel_add_test(NAME tst_RemotePath LABEL core roots-mounts SOURCES tst_RemotePath.cpp)
