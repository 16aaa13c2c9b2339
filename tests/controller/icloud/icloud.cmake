# The iCloud Photos remote: its folder tree, the sign-in restore and library sync against a fake of
# Apple's services (127.0.0.1 only).
vantrel_add_test(NAME tst_ICloudRemoteAdapter LABEL icloud SOURCES tst_ICloudRemoteAdapter.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_ICloudProvider LABEL icloud trust SOURCES tst_ICloudProvider.cpp TIMEOUT 300)
