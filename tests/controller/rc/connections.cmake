vantrel_add_test(NAME tst_RcloneProbe LABEL connections SOURCES tst_RcloneProbe.cpp)
