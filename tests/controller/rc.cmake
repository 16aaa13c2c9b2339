vantrel_add_test(NAME tst_ApiFrame LABEL rc SOURCES tst_ApiFrame.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_ApiListing LABEL rc SOURCES tst_ApiListing.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_ApiJobs LABEL rc SOURCES tst_ApiJobs.cpp TIMEOUT 180)
vantrel_add_test(NAME tst_ApiConfig LABEL rc SOURCES tst_ApiConfig.cpp TIMEOUT 180)
