vantrel_add_test(NAME tst_CompareRules LABEL compareviews SOURCES tst_CompareRules.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_SyncFolderCompareDlg LABEL compareviews seen-is-done roots-mounts last-pieces SOURCES tst_SyncFolderCompareDlg.cpp GUI TIMEOUT 300)
vantrel_add_test(NAME tst_FilterSettingsDialog LABEL compareviews SOURCES tst_FilterSettingsDialog.cpp GUI TIMEOUT 120)
vantrel_add_test(NAME tst_CompareChosenSide LABEL compareviews chosen-side real-places fail-fast SOURCES tst_CompareChosenSide.cpp GUI TIMEOUT 600)
