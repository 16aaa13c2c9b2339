vantrel_add_test(NAME tst_RemoteFormRules LABEL remotes SOURCES tst_RemoteFormRules.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_RemoteViews LABEL remotes SOURCES tst_RemoteViews.cpp GUI TIMEOUT 300)
