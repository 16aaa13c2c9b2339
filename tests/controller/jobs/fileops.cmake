vantrel_add_test(NAME tst_FileOperation LABEL fileops floor-plan roots-mounts last-pieces fail-fast SOURCES tst_FileOperation.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_RootGuard LABEL fileops roots-mounts real-places where-it-leads retry-replays SOURCES tst_RootGuard.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_ChosenPlaceGate LABEL fileops chosen-side SOURCES tst_ChosenPlaceGate.cpp TIMEOUT 300)
# A retry sends the first run's request again, to the first run's rclone, through the gates of a first run; a
# real rclone behind a recording relay, and a stand-in where a request must never reach rclone.
vantrel_add_test(NAME tst_RetryReplays LABEL fileops retry-replays SOURCES tst_RetryReplays.cpp TIMEOUT 300)
# What the explorer's writes find on this disk, and what a copy or move that cannot do everything records: links,
# places that lead back into the source, and small file systems of the test's own (a private mount namespace).
vantrel_add_test(NAME tst_LocalLanding LABEL fileops shows-what-is-there SOURCES tst_LocalLanding.cpp TIMEOUT 300)
