vantrel_add_test(NAME tst_TaskScheduler LABEL jobs trust seen-is-done performance floor-plan SOURCES tst_TaskScheduler.cpp TIMEOUT 300)
