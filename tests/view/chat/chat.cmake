vantrel_add_test(NAME tst_ChatBadges LABEL chat GUI SOURCES tst_ChatBadges.cpp TIMEOUT 120)
