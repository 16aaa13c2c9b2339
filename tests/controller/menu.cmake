vantrel_add_test(NAME tst_UsageDataCollector LABEL menu SOURCES tst_UsageDataCollector.cpp TIMEOUT 180)
