vantrel_add_test(NAME tst_SchedulingWidget LABEL schedules last-pieces floor-plan typed-input SOURCES tst_SchedulingWidget.cpp GUI TIMEOUT 120)
