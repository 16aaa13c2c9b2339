vantrel_add_test(NAME tst_ExplorerListView LABEL explorer performance last-pieces says-true SOURCES tst_ExplorerListView.cpp GUI TIMEOUT 300)
