vantrel_add_test(NAME tst_WebServer LABEL web says-true kept-secret SOURCES tst_WebServer.cpp WebClient.h)
vantrel_add_test(NAME tst_WebRoutes LABEL web trust floor-plan typed-input login-stays-home runs-recorded kept-secret says-true SOURCES tst_WebRoutes.cpp WebClient.h)
vantrel_add_test(NAME tst_WebWhereItLeads LABEL web where-it-leads SOURCES tst_WebWhereItLeads.cpp WebClient.h TIMEOUT 300)
vantrel_add_test(NAME tst_WebAsWindow LABEL web web-as-window SOURCES tst_WebAsWindow.cpp WebClient.h TIMEOUT 300)
