vantrel_add_test(NAME tst_FileManager LABEL core SOURCES tst_FileManager.cpp)
vantrel_add_test(NAME tst_SmbMountFinder LABEL panels SOURCES tst_SmbMountFinder.cpp)
vantrel_add_test(NAME tst_PackagedProgram LABEL core says-true SOURCES tst_PackagedProgram.cpp)
