vantrel_add_test(NAME tst_LaunchAtLogin LABEL app installed runs-end SOURCES tst_LaunchAtLogin.cpp TIMEOUT 60)
vantrel_add_test(NAME tst_UpdateChecker LABEL app SOURCES tst_UpdateChecker.cpp TIMEOUT 60)
