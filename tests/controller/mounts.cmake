vantrel_add_test(NAME tst_MountController LABEL mounts SOURCES tst_MountController.cpp TIMEOUT 180)
