vantrel_add_test(NAME tst_SchedulingWidget LABEL schedules SOURCES tst_SchedulingWidget.cpp GUI TIMEOUT 120)
