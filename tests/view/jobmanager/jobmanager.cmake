vantrel_add_test(NAME tst_JobManagerRules LABEL jobmanager seen-is-done last-pieces SOURCES tst_JobManagerRules.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_JobManager LABEL jobmanager desktop roots-mounts last-pieces floor-plan says-true run-identity SOURCES tst_JobManager.cpp GUI TIMEOUT 300)
vantrel_add_test(NAME tst_JobHistory LABEL jobmanager says-true seen-is-done last-pieces performance SOURCES tst_JobHistory.cpp GUI TIMEOUT 240)
vantrel_add_test(NAME tst_JobDryRun LABEL jobmanager SOURCES tst_JobDryRun.cpp GUI TIMEOUT 300)
