vantrel_add_test(NAME tst_InfoView LABEL infopanel desktop retry-replays says-true performance last-pieces floor-plan SOURCES tst_InfoView.cpp GUI TIMEOUT 300)
vantrel_add_test(NAME tst_AnsiParser LABEL infopanel SOURCES tst_AnsiParser.cpp GUI TIMEOUT 60)
