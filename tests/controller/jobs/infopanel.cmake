vantrel_add_test(NAME tst_TransferRows LABEL infopanel seen-is-done SOURCES tst_TransferRows.cpp TIMEOUT 120)
