vantrel_add_test(NAME tst_CommLink LABEL app trust runs-end SOURCES tst_CommLink.cpp TIMEOUT 120)
