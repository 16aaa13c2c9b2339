vantrel_add_test(NAME tst_BatchModelViews LABEL batchmodel trust last-pieces SOURCES tst_BatchModelViews.cpp GUI TIMEOUT 120)
