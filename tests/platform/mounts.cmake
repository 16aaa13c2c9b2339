vantrel_add_test(NAME tst_MountDriver LABEL mounts SOURCES tst_MountDriver.cpp)
