vantrel_add_test(NAME tst_AppLockPassword LABEL app SOURCES tst_AppLockPassword.cpp)
vantrel_add_test(NAME tst_AppLock LABEL app SOURCES tst_AppLock.cpp TIMEOUT 60)
vantrel_add_test(NAME tst_SecureSharedPreferences LABEL settings SOURCES tst_SecureSharedPreferences.cpp)

# The same checks against the real QtKeychain: once with a Secret Service of its own (a private
# D-Bus session and an unlocked gnome-keyring in a temporary home), once with no D-Bus at all.
vantrel_add_test(NAME tst_SecureStorageKeychain LABEL settings performance SOURCES tst_SecureStorageKeychain.cpp TIMEOUT 120)
set_tests_properties(tst_SecureStorageKeychain PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;VANTREL_KEYCHAIN_EXPECT=none;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vantrel-no-bus")
add_test(NAME tst_SecureStorageSecretService
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-secret-service.sh $<TARGET_FILE:tst_SecureStorageKeychain>)
set_tests_properties(tst_SecureStorageSecretService PROPERTIES
    LABELS settings
    TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;VANTREL_KEYCHAIN_EXPECT=secret-service")
