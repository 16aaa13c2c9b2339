vantrel_add_test(NAME tst_BatchStepEditorRules LABEL batcheditor last-pieces roots-mounts SOURCES tst_BatchStepEditorRules.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_BatchStepEditor LABEL batcheditor last-pieces SOURCES tst_BatchStepEditor.cpp GUI TIMEOUT 120)
