# The notices of finished jobs: mail (an aiosmtpd server and a relay fake) and chat services (HTTP fakes).
vantrel_add_test(NAME tst_NotificationTexts LABEL notify says-true SOURCES tst_NotificationTexts.cpp)
vantrel_add_test(NAME tst_EmailService LABEL notify says-true SOURCES tst_EmailService.cpp)
vantrel_add_test(NAME tst_ChatNotices LABEL notify run-identity SOURCES tst_ChatNotices.cpp)
