vantrel_add_test(NAME tst_ExplorerCommon LABEL explorer SOURCES tst_ExplorerCommon.cpp GUI TIMEOUT 60)
vantrel_add_test(NAME tst_ExplorerViewCommands LABEL explorer trust typed-input chosen-side real-places shows-what-is-there SOURCES tst_ExplorerViewCommands.cpp GUI TIMEOUT 300)
vantrel_add_test(NAME tst_LocalDiskReach LABEL explorer real-places fail-fast SOURCES tst_LocalDiskReach.cpp GUI TIMEOUT 600)
