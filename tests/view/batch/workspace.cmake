vantrel_add_test(NAME tst_BatchWorkspace LABEL batchworkspace seen-is-done SOURCES tst_BatchWorkspace.cpp GUI TIMEOUT 300)
