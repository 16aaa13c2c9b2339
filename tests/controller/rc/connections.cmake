vantrel_add_test(NAME tst_RcloneProbe LABEL connections under-load SOURCES tst_RcloneProbe.cpp)
