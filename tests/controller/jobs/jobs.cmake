# The job runner against a real rclone; its notices go to fakes of the chat services, the mail relay and an SMTP
# server on 127.0.0.1 and to python3-dbusmock's notification daemon on dbus-run-session's private session bus.
vantrel_add_test(NAME tst_JobRunner LABEL jobs seen-is-done floor-plan roots-mounts SOURCES tst_JobRunner.cpp TIMEOUT 300
                 LAUNCHER dbus-run-session --)
# A Run that does not start says why where it was pressed; rclone is a recording stand-in on 127.0.0.1.
vantrel_add_test(NAME tst_RunNotStarted LABEL jobs says-true SOURCES tst_RunNotStarted.cpp TIMEOUT 120)
# Dry runs of jobs and batch steps against a real rclone: whatever their flags and remote names, nothing acts.
vantrel_add_test(NAME tst_DryRunFlags LABEL jobs trust under-load SOURCES tst_DryRunFlags.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_JobImportCopy LABEL jobs kept-secret SOURCES tst_JobImportCopy.cpp TIMEOUT 300)
