vantrel_add_test(NAME tst_TransferRecords LABEL monitor login-stays-home fail-fast SOURCES tst_TransferRecords.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_JobMonitor LABEL monitor performance under-load run-identity SOURCES tst_JobMonitor.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_StatsFailureDialogs LABEL monitor run-identity SOURCES tst_StatsFailureDialogs.cpp TIMEOUT 60)
# A run ends as it really ended and its record stays as it was saved, against a real rclone that is ended and
# started again.
vantrel_add_test(NAME tst_RunRecords LABEL monitor runs-recorded fail-fast SOURCES tst_RunRecords.cpp TIMEOUT 300)
# The rows of a run end with it when rclone ends during the run.
vantrel_add_test(NAME tst_KilledRunRows LABEL monitor real-places SOURCES tst_KilledRunRows.cpp TIMEOUT 300)
# A run ends as it really does when the application stops following it: stopped where it was when the user
# cancels it, followed to its end when it goes on, against a real rclone whose runs are limited.
vantrel_add_test(NAME tst_RunsEnd LABEL monitor runs-end fail-fast says-true ci-steady run-identity SOURCES tst_RunsEnd.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_RunIdentity LABEL monitor run-identity SOURCES tst_RunIdentity.cpp TIMEOUT 400)
