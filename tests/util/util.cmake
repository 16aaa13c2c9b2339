vantrel_add_test(NAME tst_Clock LABEL core SOURCES tst_Clock.cpp)
vantrel_add_test(NAME tst_AppLog LABEL core SOURCES tst_AppLog.cpp)
vantrel_add_test(NAME tst_Global LABEL core SOURCES tst_Global.cpp)
vantrel_add_test(NAME tst_FileSizeFormatter LABEL components SOURCES tst_FileSizeFormatter.cpp)
