vantrel_add_test(NAME tst_AppTheme LABEL app GUI SOURCES tst_AppTheme.cpp)
vantrel_add_test(NAME tst_AppLockPasswordDialog LABEL app GUI SOURCES tst_AppLockPasswordDialog.cpp TIMEOUT 60)
