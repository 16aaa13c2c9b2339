vantrel_add_test(NAME tst_MountRequest LABEL mounts SOURCES tst_MountRequest.cpp)
vantrel_add_test(NAME tst_MountController LABEL mounts SOURCES tst_MountController.cpp TIMEOUT 180)
vantrel_add_test(NAME tst_MountTarget LABEL mounts roots-mounts SOURCES tst_MountTarget.cpp TIMEOUT 180)
vantrel_add_test(NAME tst_Mounts LABEL mounts roots-mounts SOURCES tst_Mounts.cpp TIMEOUT 300)
# Saved mounts found by their connection's name, also after the embedded rclone took another port.
vantrel_add_test(NAME tst_MountOwner LABEL mounts runs-recorded SOURCES tst_MountOwner.cpp TIMEOUT 120)
