vantrel_add_test(NAME tst_RcloneProbe LABEL connections under-load SOURCES tst_RcloneProbe.cpp)
vantrel_add_test(NAME tst_ReviewItems LABEL connections trust login-stays-home fail-fast SOURCES tst_ReviewItems.cpp)
