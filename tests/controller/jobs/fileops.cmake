vantrel_add_test(NAME tst_FileOperation LABEL fileops floor-plan roots-mounts last-pieces fail-fast SOURCES tst_FileOperation.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_RootGuard LABEL fileops roots-mounts real-places where-it-leads SOURCES tst_RootGuard.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_ChosenPlaceGate LABEL fileops chosen-side SOURCES tst_ChosenPlaceGate.cpp TIMEOUT 300)
