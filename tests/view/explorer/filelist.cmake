vantrel_add_test(NAME tst_ExplorerListView LABEL explorer SOURCES tst_ExplorerListView.cpp GUI TIMEOUT 300)
