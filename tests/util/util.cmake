vantrel_add_test(NAME tst_Clock LABEL core SOURCES tst_Clock.cpp)
