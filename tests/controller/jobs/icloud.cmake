# Jobs that copy photos out of the iCloud Photos remote (a fake of Apple's services on 127.0.0.1) through a
# real rclone.
vantrel_add_test(NAME tst_ICloudJobRun LABEL icloud runs-end says-true SOURCES tst_ICloudJobRun.cpp TIMEOUT 300)
