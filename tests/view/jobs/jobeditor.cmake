vantrel_add_test(NAME tst_JobEditorStore LABEL jobeditor SOURCES tst_JobEditorStore.cpp TIMEOUT 240)
