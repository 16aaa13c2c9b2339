# The iCloud Photos thumbnail grid, with thumbnails from a fake of Apple's services.
vantrel_add_test(NAME tst_ExplorerThumbnailView LABEL panels SOURCES tst_ExplorerThumbnailView.cpp GUI TIMEOUT 300)
