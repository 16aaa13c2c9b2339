vantrel_add_test(NAME tst_ThemeColorScheme LABEL app SOURCES tst_ThemeColorScheme.cpp)
