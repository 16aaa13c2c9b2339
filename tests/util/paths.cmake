vantrel_add_test(NAME tst_RemotePath LABEL core roots-mounts SOURCES tst_RemotePath.cpp)
vantrel_add_test(NAME tst_ChosenLocation LABEL core chosen-side SOURCES tst_ChosenLocation.cpp)
