vantrel_add_test(NAME tst_BatchWorkspace LABEL batchworkspace desktop says-true seen-is-done last-pieces SOURCES tst_BatchWorkspace.cpp GUI TIMEOUT 300)
