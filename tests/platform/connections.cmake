vantrel_add_test(NAME tst_PlatformTools LABEL connections SOURCES tst_PlatformTools.cpp FakeTools.cpp FakeTools.h)
vantrel_add_test(NAME tst_ListenerAccount LABEL connections login-stays-home kept-secret fail-fast SOURCES tst_ListenerAccount.cpp)
