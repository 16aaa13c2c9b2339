vantrel_add_test(NAME tst_NotificationSettingsPages LABEL settingspages says-true SOURCES tst_NotificationSettingsPages.cpp GUI
                 TIMEOUT 300)
vantrel_add_test(NAME tst_WebServerSettings LABEL settingspages SOURCES tst_WebServerSettings.cpp GUI TIMEOUT 120)
