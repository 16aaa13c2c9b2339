-- Version 4: jobs carry a connection name; the internal connection was still called "Internal Rclone".
CREATE TABLE job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, lastUpdated TEXT, lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, configJson TEXT, anotherAddTargetList TEXT, isChildJob TEXT, parentId TEXT, connectionName TEXT);
CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, startTime TEXT, elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER);
INSERT INTO job (title, type, srcRemote, dstRemote, anotherAddTargetList, isChildJob, connectionName) VALUES ('A', 9, 'local', 'gdrive', '[]', 'false', 'Internal Rclone');
INSERT INTO job (title, type, srcRemote, dstRemote, anotherAddTargetList, isChildJob, connectionName) VALUES ('B', 9, 'local', 'gdrive', '[]', 'false', 'INTERNAL RCLONE');
INSERT INTO job (title, type, srcRemote, dstRemote, anotherAddTargetList, isChildJob, connectionName) VALUES ('C', 9, 'local', 'gdrive', '[]', 'false', 'My NAS');
PRAGMA user_version = 4;
