vantrel_add_test(NAME tst_RemoteIcons LABEL core SOURCES tst_RemoteIcons.cpp)
