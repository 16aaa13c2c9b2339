vantrel_add_test(NAME tst_ApiFrame LABEL rc SOURCES tst_ApiFrame.cpp TIMEOUT 120)
