vantrel_add_test(NAME tst_ShellRules LABEL shell first-start GUI SOURCES tst_ShellRules.cpp)
vantrel_add_test(NAME tst_MainPage LABEL shell says-true last-pieces performance typed-input GUI SOURCES tst_MainPage.cpp TIMEOUT 120)
# Starts the real binary as an extra window: it must be built first.
vantrel_add_test(NAME tst_ShellWindow LABEL shell roots-mounts floor-plan runs-recorded GUI SOURCES tst_ShellWindow.cpp TIMEOUT 120)
add_dependencies(tst_ShellWindow vantrel)
# From the menu bar of a new home to the files on disk: comparing, mounting and running a batch.
vantrel_add_test(NAME tst_UserJourneys LABEL journeys GUI SOURCES tst_UserJourneys.cpp TIMEOUT 240)
vantrel_add_test(NAME tst_ShellTray LABEL shell GUI SOURCES tst_ShellTray.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_FirstStart LABEL shell first-start GUI SOURCES tst_FirstStart.cpp TIMEOUT 240)
