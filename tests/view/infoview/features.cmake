vantrel_add_test(NAME tst_InfoViewFeaturesTab LABEL features SOURCES tst_InfoViewFeaturesTab.cpp GUI TIMEOUT 120)
