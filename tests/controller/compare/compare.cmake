vantrel_add_test(NAME tst_FolderCompare LABEL compare roots-mounts performance SOURCES tst_FolderCompare.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_CompareActions LABEL compare seen-is-done floor-plan fail-fast SOURCES tst_CompareActions.cpp TIMEOUT 300)
