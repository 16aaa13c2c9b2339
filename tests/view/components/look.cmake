vantrel_add_test(NAME tst_SharedDialogs LABEL components desktop last-pieces SOURCES tst_SharedDialogs.cpp GUI TIMEOUT 120)
vantrel_add_test(NAME tst_LookComponents LABEL components desktop last-pieces performance SOURCES tst_LookComponents.cpp GUI TIMEOUT 120)
vantrel_add_test(NAME tst_LookGallery LABEL components SOURCES tst_LookGallery.cpp GUI TIMEOUT 120)
# The questions whose answers destroy data, each asked by its own view: the safe answer is the default.
vantrel_add_test(NAME tst_DestructiveQuestions LABEL components desktop SOURCES tst_DestructiveQuestions.cpp GUI TIMEOUT 120)
# Each dialog and tool window of the application by the keys: the focus in its first field at the start, Tab in
# reading order with a focus that shows, in the light and the dark theme, and Escape closing what has a Close.
vantrel_add_test(NAME tst_DialogKeys LABEL components desktop SOURCES tst_DialogKeys.cpp GUI TIMEOUT 240)
