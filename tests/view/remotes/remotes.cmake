vantrel_add_test(NAME tst_RemoteFormRules LABEL remotes seen-is-done roots-mounts SOURCES tst_RemoteFormRules.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_RemoteViews LABEL remotes desktop says-true seen-is-done last-pieces typed-input under-load SOURCES tst_RemoteViews.cpp GUI TIMEOUT 480)
vantrel_add_test(NAME tst_RemotePasswords LABEL remotes trust SOURCES tst_RemotePasswords.cpp GUI TIMEOUT 180)
vantrel_add_test(NAME tst_CatalogueArrival LABEL remotes floor-plan SOURCES tst_CatalogueArrival.cpp GUI TIMEOUT 180)
