vantrel_add_test(NAME tst_AppTheme LABEL app GUI SOURCES tst_AppTheme.cpp)
