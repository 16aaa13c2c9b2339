vantrel_add_test(NAME tst_SharedDialogs LABEL components desktop last-pieces SOURCES tst_SharedDialogs.cpp GUI TIMEOUT 120)
vantrel_add_test(NAME tst_LookComponents LABEL components desktop last-pieces performance SOURCES tst_LookComponents.cpp GUI TIMEOUT 120)
vantrel_add_test(NAME tst_LookGallery LABEL components SOURCES tst_LookGallery.cpp GUI TIMEOUT 120)
# The questions whose answers destroy data, each asked by its own view: the safe answer is the default.
vantrel_add_test(NAME tst_DestructiveQuestions LABEL components desktop SOURCES tst_DestructiveQuestions.cpp GUI TIMEOUT 120)
