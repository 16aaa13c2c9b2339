vantrel_add_test(NAME tst_PointedPlaces LABEL explorer real-places says-true retry-replays ci-steady SOURCES tst_PointedPlaces.cpp GUI TIMEOUT 300)
