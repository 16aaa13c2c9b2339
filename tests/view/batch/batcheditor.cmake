vantrel_add_test(NAME tst_BatchStepEditorRules LABEL batcheditor SOURCES tst_BatchStepEditorRules.cpp GUI TIMEOUT 60)
