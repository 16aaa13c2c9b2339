vantrel_add_test(NAME tst_PickerRules LABEL mountviews SOURCES tst_PickerRules.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_FolderPickers LABEL mountviews under-load desktop SOURCES tst_FolderPickers.cpp GUI TIMEOUT 240)
