vantrel_add_test(NAME tst_TransferRows LABEL infopanel seen-is-done last-pieces SOURCES tst_TransferRows.cpp TIMEOUT 120)
