vantrel_add_test(NAME tst_AppTheme LABEL app GUI SOURCES tst_AppTheme.cpp)
vantrel_add_test(NAME tst_AppLockPasswordDialog LABEL app GUI SOURCES tst_AppLockPasswordDialog.cpp TIMEOUT 60)
# Runs the real binary: it must be built first.
vantrel_add_test(NAME tst_AppProcess LABEL app SOURCES tst_AppProcess.cpp TIMEOUT 240)
add_dependencies(tst_AppProcess vantrel)
vantrel_add_test(NAME tst_Vantrel LABEL app GUI SOURCES tst_Vantrel.cpp TIMEOUT 120)
