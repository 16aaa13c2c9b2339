vantrel_add_test(NAME tst_CommLink LABEL app SOURCES tst_CommLink.cpp TIMEOUT 120)
