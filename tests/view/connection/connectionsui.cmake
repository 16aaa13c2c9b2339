vantrel_add_test(NAME tst_SynologyDiscovery LABEL connectionsui SOURCES tst_SynologyDiscovery.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_SynologyNASDialog LABEL connectionsui last-pieces floor-plan SOURCES tst_SynologyNASDialog.cpp GUI TIMEOUT 180)
vantrel_add_test(NAME tst_ConnectionDialogs LABEL connectionsui says-true seen-is-done last-pieces roots-mounts under-load SOURCES tst_ConnectionDialogs.cpp GUI TIMEOUT 300)
