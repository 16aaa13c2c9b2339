# The tables are checked against the resource itself, which only the GUI links otherwise.
vantrel_add_test(NAME tst_RemoteIcons LABEL core SOURCES tst_RemoteIcons.cpp LIBRARIES vantrel_assets)
