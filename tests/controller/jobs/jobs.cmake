vantrel_add_test(NAME tst_JobRunner LABEL jobs seen-is-done SOURCES tst_JobRunner.cpp TIMEOUT 300)
