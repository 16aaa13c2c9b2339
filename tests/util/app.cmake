vantrel_add_test(NAME tst_CommLink LABEL app SOURCES tst_CommLink.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_AppLockPassword LABEL app SOURCES tst_AppLockPassword.cpp)
vantrel_add_test(NAME tst_AppLock LABEL app SOURCES tst_AppLock.cpp TIMEOUT 60)
