vantrel_add_test(NAME tst_FileOperation LABEL fileops fail-fast floor-plan roots-mounts last-pieces SOURCES tst_FileOperation.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_RootGuard LABEL fileops roots-mounts SOURCES tst_RootGuard.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_ChosenPlaceGate LABEL fileops chosen-side SOURCES tst_ChosenPlaceGate.cpp TIMEOUT 300)
