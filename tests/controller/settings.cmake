vantrel_add_test(NAME tst_SettingsState LABEL settings SOURCES tst_SettingsState.cpp SettingsFixture.h)
vantrel_add_test(NAME tst_SettingsController LABEL settings SOURCES tst_SettingsController.cpp SettingsFixture.h)
