vantrel_add_test(NAME tst_SubsystemHooks LABEL connections SOURCES tst_SubsystemHooks.cpp TIMEOUT 120)
