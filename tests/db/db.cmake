vantrel_add_test(NAME tst_DatabaseOpening LABEL db SOURCES tst_DatabaseOpening.cpp DbTestEnv.h)
