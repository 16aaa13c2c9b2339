vantrel_add_test(NAME tst_RcloneProbe LABEL connections under-load kept-secret SOURCES tst_RcloneProbe.cpp)
vantrel_add_test(NAME tst_ReviewItems LABEL connections trust login-stays-home fail-fast SOURCES tst_ReviewItems.cpp)
