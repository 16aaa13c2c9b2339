vantrel_add_test(NAME tst_ExplorerListView LABEL explorer performance last-pieces says-true shows-what-is-there SOURCES tst_ExplorerListView.cpp GUI TIMEOUT 300)
