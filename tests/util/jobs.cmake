vantrel_add_test(NAME tst_RcloneFilter LABEL jobs SOURCES tst_RcloneFilter.cpp TIMEOUT 180)
