vantrel_add_test(NAME tst_RcloneUnits LABEL mounts SOURCES tst_RcloneUnits.cpp)
