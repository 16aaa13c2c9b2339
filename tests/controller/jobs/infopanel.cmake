vantrel_add_test(NAME tst_TransferRows LABEL infopanel seen-is-done last-pieces login-stays-home SOURCES tst_TransferRows.cpp TIMEOUT 120)
