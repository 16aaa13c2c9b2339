vantrel_add_test(NAME tst_ExplorerPanelRules LABEL panels SOURCES tst_ExplorerPanelRules.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_ExplorerPanels LABEL panels seen-is-done last-pieces typed-input SOURCES tst_ExplorerPanels.cpp GUI TIMEOUT 300)
