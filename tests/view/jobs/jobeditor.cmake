vantrel_add_test(NAME tst_JobEditorStore LABEL jobeditor seen-is-done trust roots-mounts under-load typed-input SOURCES tst_JobEditorStore.cpp TIMEOUT 240)
vantrel_add_test(NAME tst_JobDialog LABEL jobeditor says-true fail-fast seen-is-done roots-mounts last-pieces trust under-load typed-input SOURCES tst_JobDialog.cpp GUI TIMEOUT 300)
