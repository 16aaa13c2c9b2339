vantrel_add_test(NAME tst_StatusRecords LABEL rc SOURCES tst_StatusRecords.cpp)
vantrel_add_test(NAME tst_ApiModels LABEL rc performance SOURCES tst_ApiModels.cpp)
