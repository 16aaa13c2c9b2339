vantrel_add_test(NAME tst_FolderCompare LABEL compare SOURCES tst_FolderCompare.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_CompareActions LABEL compare SOURCES tst_CompareActions.cpp TIMEOUT 300)
