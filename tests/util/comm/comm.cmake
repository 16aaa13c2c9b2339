vantrel_add_test(NAME tst_CommLink LABEL app desktop says-true trust runs-end SOURCES tst_CommLink.cpp TIMEOUT 120)
