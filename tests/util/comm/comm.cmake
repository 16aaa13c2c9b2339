vantrel_add_test(NAME tst_CommLink LABEL app trust SOURCES tst_CommLink.cpp TIMEOUT 120)
