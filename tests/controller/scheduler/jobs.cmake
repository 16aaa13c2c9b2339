vantrel_add_test(NAME tst_TaskScheduler LABEL jobs trust seen-is-done performance SOURCES tst_TaskScheduler.cpp TIMEOUT 300)
