vantrel_add_test(NAME tst_PointedPlaces LABEL explorer real-places SOURCES tst_PointedPlaces.cpp GUI TIMEOUT 300)
