vantrel_add_test(NAME tst_BatchModel LABEL batch SOURCES tst_BatchModel.cpp TIMEOUT 120)
