# The desktop notification of a finished job (python3-dbusmock's notification daemon on dbus-run-session's
# private bus).
vantrel_add_test(NAME tst_DesktopNotifications LABEL notify under-load SOURCES tst_DesktopNotifications.cpp
                 LAUNCHER dbus-run-session --)
