vantrel_add_test(NAME tst_LocalPath LABEL fileops SOURCES tst_LocalPath.cpp)
