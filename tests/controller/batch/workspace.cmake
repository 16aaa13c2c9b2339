vantrel_add_test(NAME tst_BatchWorkspaceRules LABEL batchworkspace roots-mounts typed-input SOURCES tst_BatchWorkspaceRules.cpp TIMEOUT 120)
