# The notices of finished jobs: mail (an aiosmtpd server and a relay fake), chat services (HTTP fakes) and the
# desktop notification (python3-dbusmock's notification daemon on dbus-run-session's private bus).
vantrel_add_test(NAME tst_NotificationTexts LABEL notify SOURCES tst_NotificationTexts.cpp)
vantrel_add_test(NAME tst_EmailService LABEL notify SOURCES tst_EmailService.cpp)
vantrel_add_test(NAME tst_ChatNotices LABEL notify SOURCES tst_ChatNotices.cpp)
vantrel_add_test(NAME tst_DesktopNotifications LABEL notify SOURCES tst_DesktopNotifications.cpp
                 LAUNCHER dbus-run-session --)
