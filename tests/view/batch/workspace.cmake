vantrel_add_test(NAME tst_BatchWorkspace LABEL batchworkspace seen-is-done last-pieces SOURCES tst_BatchWorkspace.cpp GUI TIMEOUT 300)
