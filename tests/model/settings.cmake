vantrel_add_test(NAME tst_SettingsState LABEL settings SOURCES tst_SettingsState.cpp)
