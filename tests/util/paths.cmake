vantrel_add_test(NAME tst_RemotePath LABEL core roots-mounts SOURCES tst_RemotePath.cpp)
vantrel_add_test(NAME tst_ChosenLocation LABEL core chosen-side real-places SOURCES tst_ChosenLocation.cpp)
vantrel_add_test(NAME tst_ResolvedPlace LABEL core where-it-leads SOURCES tst_ResolvedPlace.cpp)
