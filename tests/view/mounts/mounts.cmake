vantrel_add_test(NAME tst_MountFormRules LABEL mountviews SOURCES tst_MountFormRules.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_MountViews LABEL mountviews roots-mounts seen-is-done last-pieces typed-input SOURCES tst_MountViews.cpp GUI TIMEOUT 300)
