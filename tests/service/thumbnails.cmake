# The iCloud Photos grid's thumbnail cache on disk and its batches against a fake of Apple's services.
vantrel_add_test(NAME tst_ThumbnailCache LABEL panels SOURCES tst_ThumbnailCache.cpp TIMEOUT 120)
vantrel_add_test(NAME tst_ThumbnailBatch LABEL panels SOURCES tst_ThumbnailBatch.cpp TIMEOUT 300)
