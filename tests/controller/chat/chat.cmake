# The chat remote control: the command set, and the Slack Socket Mode, Discord gateway and Telegram polling
# connections against fakes on 127.0.0.1 (QWebSocketServer, FakeHttpServer) with the test clock.
vantrel_add_test(NAME tst_ChatCommands LABEL chat trust SOURCES tst_ChatCommands.cpp)
vantrel_add_test(NAME tst_ChatControl LABEL chat trust performance under-load SOURCES tst_ChatControl.cpp TIMEOUT 180)
