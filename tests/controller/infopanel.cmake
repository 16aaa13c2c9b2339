vantrel_add_test(NAME tst_TransferRows LABEL infopanel SOURCES tst_TransferRows.cpp TIMEOUT 120)
