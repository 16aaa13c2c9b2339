vantrel_add_test(NAME tst_InfoViewFeaturesTab LABEL features last-pieces SOURCES tst_InfoViewFeaturesTab.cpp GUI TIMEOUT 120)
