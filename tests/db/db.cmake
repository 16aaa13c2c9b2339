vantrel_add_test(NAME tst_DatabaseOpening LABEL db SOURCES tst_DatabaseOpening.cpp)
vantrel_add_test(NAME tst_Records LABEL db SOURCES tst_Records.cpp)
vantrel_add_test(NAME tst_JobGroups LABEL db SOURCES tst_JobGroups.cpp)
vantrel_add_test(NAME tst_DatabaseRelocation LABEL db SOURCES tst_DatabaseRelocation.cpp)
