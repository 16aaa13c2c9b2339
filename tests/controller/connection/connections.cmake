vantrel_add_test(NAME tst_EmbeddedRcloneManager LABEL connections says-true roots-mounts performance under-load SOURCES tst_EmbeddedRcloneManager.cpp TIMEOUT 400)
vantrel_add_test(NAME tst_ConnectionController LABEL connections SOURCES tst_ConnectionController.cpp)
vantrel_add_test(NAME tst_EmbeddedRcloneLogin LABEL connections login-stays-home SOURCES tst_EmbeddedRcloneLogin.cpp TIMEOUT 400)
vantrel_add_test(NAME tst_EmbeddedRcloneSecrets LABEL connections kept-secret fail-fast SOURCES tst_EmbeddedRcloneSecrets.cpp TIMEOUT 400)
vantrel_add_test(NAME tst_RcloneKeptSecrets LABEL connections kept-secret SOURCES tst_RcloneKeptSecrets.cpp TIMEOUT 400)
# Also runs the real binary, whose embedded rclone takes the first free port from 5582.
vantrel_add_test(NAME tst_RcloneOutputRelay LABEL connections kept-secret SOURCES tst_RcloneOutputRelay.cpp TIMEOUT 300)
add_dependencies(tst_RcloneOutputRelay vantrel)
set_tests_properties(tst_RcloneOutputRelay PROPERTIES RESOURCE_LOCK embedded_rclone_ports)
