vantrel_add_test(NAME tst_BatchExecutionMonitor LABEL batchviews seen-is-done floor-plan runs-end says-true SOURCES tst_BatchExecutionMonitor.cpp GUI TIMEOUT 240)
vantrel_add_test(NAME tst_BatchDryRunDialog LABEL batchviews SOURCES tst_BatchDryRunDialog.cpp GUI TIMEOUT 180)
