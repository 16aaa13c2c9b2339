vantrel_add_test(NAME tst_WebServer LABEL web says-true SOURCES tst_WebServer.cpp WebClient.h)
vantrel_add_test(NAME tst_WebRoutes LABEL web says-true trust floor-plan typed-input login-stays-home runs-recorded SOURCES tst_WebRoutes.cpp WebClient.h)
