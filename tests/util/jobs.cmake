vantrel_add_test(NAME tst_RcloneFilter LABEL jobs SOURCES tst_RcloneFilter.cpp TIMEOUT 180)
vantrel_add_test(NAME tst_Schedule LABEL jobs performance SOURCES tst_Schedule.cpp TIMEOUT 180)
