vantrel_add_test(NAME tst_SettingsDialog LABEL settingsdialog desktop says-true fail-fast database-kept SOURCES tst_SettingsDialog.cpp GUI TIMEOUT 300)
vantrel_add_test(NAME tst_SettingsRestart LABEL settingsdialog SOURCES tst_SettingsRestart.cpp GUI TIMEOUT 400)
