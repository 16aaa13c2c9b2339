vantrel_add_test(NAME tst_JobConfig LABEL jobs SOURCES tst_JobConfig.cpp)
