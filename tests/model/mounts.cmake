vantrel_add_test(NAME tst_MountOptions LABEL mounts SOURCES tst_MountOptions.cpp)
