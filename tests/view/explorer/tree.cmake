# The explorer's folder tree against a real rclone.
vantrel_add_test(NAME tst_ExplorerTreeView LABEL panels performance says-true SOURCES tst_ExplorerTreeView.cpp GUI TIMEOUT 300)
