vantrel_add_test(NAME tst_EmbeddedRcloneManager LABEL connections says-true roots-mounts performance under-load SOURCES tst_EmbeddedRcloneManager.cpp TIMEOUT 400)
vantrel_add_test(NAME tst_ConnectionController LABEL connections SOURCES tst_ConnectionController.cpp)
vantrel_add_test(NAME tst_EmbeddedRcloneLogin LABEL connections login-stays-home SOURCES tst_EmbeddedRcloneLogin.cpp TIMEOUT 400)
vantrel_add_test(NAME tst_EmbeddedRcloneSecrets LABEL connections kept-secret fail-fast SOURCES tst_EmbeddedRcloneSecrets.cpp TIMEOUT 400)
