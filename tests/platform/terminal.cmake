vantrel_add_test(NAME tst_TerminalEnvironment LABEL terminal SOURCES tst_TerminalEnvironment.cpp TIMEOUT 60)
vantrel_add_test(NAME tst_PseudoTerminal LABEL terminal SOURCES tst_PseudoTerminal.cpp TIMEOUT 120)
