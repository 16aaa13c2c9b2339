vantrel_add_test(NAME tst_MainMenuBar LABEL menu SOURCES tst_MainMenuBar.cpp GUI TIMEOUT 240)
vantrel_add_test(NAME tst_AboutDialog LABEL menu SOURCES tst_AboutDialog.cpp GUI TIMEOUT 120)
