vantrel_add_test(NAME tst_ShellRules LABEL shell GUI SOURCES tst_ShellRules.cpp)
vantrel_add_test(NAME tst_MainPage LABEL shell GUI SOURCES tst_MainPage.cpp TIMEOUT 120)
# Starts the real binary as an extra window: it must be built first.
vantrel_add_test(NAME tst_ShellWindow LABEL shell GUI SOURCES tst_ShellWindow.cpp TIMEOUT 120)
add_dependencies(tst_ShellWindow vantrel)
vantrel_add_test(NAME tst_ShellTray LABEL shell GUI SOURCES tst_ShellTray.cpp TIMEOUT 300)
