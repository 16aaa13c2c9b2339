# The iCloud sign-in wizard against a fake of Apple's sign-in and CloudKit services on 127.0.0.1.
vantrel_add_test(NAME tst_ICloudAuthWizard LABEL icloudwizard SOURCES tst_ICloudAuthWizard.cpp GUI TIMEOUT 300)
