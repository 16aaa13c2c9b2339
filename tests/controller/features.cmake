vantrel_add_test(NAME tst_ForumData LABEL features SOURCES tst_ForumData.cpp TIMEOUT 60)
