vantrel_add_test(NAME tst_TransferRecords LABEL monitor login-stays-home SOURCES tst_TransferRecords.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_JobMonitor LABEL monitor performance under-load SOURCES tst_JobMonitor.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_StatsFailureDialogs LABEL monitor SOURCES tst_StatsFailureDialogs.cpp TIMEOUT 60)
