vantrel_add_test(NAME tst_FilterTree LABEL filters seen-is-done SOURCES tst_FilterTree.cpp)
vantrel_add_test(NAME tst_FilterPage LABEL filters seen-is-done SOURCES tst_FilterPage.cpp GUI TIMEOUT 120)
