vantrel_add_test(NAME tst_JobRunner LABEL jobs seen-is-done SOURCES tst_JobRunner.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_TaskScheduler LABEL jobs trust seen-is-done performance SOURCES tst_TaskScheduler.cpp TIMEOUT 300)
