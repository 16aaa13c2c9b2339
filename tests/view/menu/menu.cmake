vantrel_add_test(NAME tst_MainMenuBar LABEL menu SOURCES tst_MainMenuBar.cpp GUI TIMEOUT 240)
vantrel_add_test(NAME tst_AboutDialog LABEL menu SOURCES tst_AboutDialog.cpp GUI TIMEOUT 120)
vantrel_add_test(NAME tst_DesktopLaunch LABEL menu desktop says-true SOURCES tst_DesktopLaunch.cpp GUI TIMEOUT 120)
