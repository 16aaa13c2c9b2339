vantrel_add_test(NAME tst_TerminalScreen LABEL terminal SOURCES tst_TerminalScreen.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_ShellCompletion LABEL terminal SOURCES tst_ShellCompletion.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_InfoViewShellTab LABEL terminal SOURCES tst_InfoViewShellTab.cpp GUI TIMEOUT 180)
