vantrel_add_test(NAME tst_BatchModelViews LABEL batchmodel trust SOURCES tst_BatchModelViews.cpp GUI TIMEOUT 120)
