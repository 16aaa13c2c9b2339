vantrel_add_test(NAME tst_BatchExecutionMonitor LABEL batchviews says-true seen-is-done floor-plan SOURCES tst_BatchExecutionMonitor.cpp GUI TIMEOUT 240)
vantrel_add_test(NAME tst_BatchDryRunDialog LABEL batchviews SOURCES tst_BatchDryRunDialog.cpp GUI TIMEOUT 180)
