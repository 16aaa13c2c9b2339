vantrel_add_test(NAME tst_DatabaseOpening LABEL db SOURCES tst_DatabaseOpening.cpp DbTestEnv.h)
vantrel_add_test(NAME tst_Records LABEL db SOURCES tst_Records.cpp DbTestEnv.h)
vantrel_add_test(NAME tst_JobGroups LABEL db SOURCES tst_JobGroups.cpp DbTestEnv.h)
vantrel_add_test(NAME tst_DatabaseRelocation LABEL db SOURCES tst_DatabaseRelocation.cpp DbTestEnv.h)
