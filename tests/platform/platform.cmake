vantrel_add_test(NAME tst_FileManager LABEL core SOURCES tst_FileManager.cpp)
