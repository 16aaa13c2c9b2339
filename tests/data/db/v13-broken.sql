-- Version 13 with a batch_job table that a version-13 file cannot have: the upgrade must fail and
-- leave the file as it was.
CREATE TABLE job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, lastUpdated TEXT, lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, configJson TEXT, anotherAddTargetList TEXT, isChildJob TEXT, parentId TEXT, connectionName TEXT, createFolderName TEXT, createFolderAutoGenerate INTEGER);
CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, startTime TEXT, elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER, executionType INTEGER DEFAULT 0, failureDetails TEXT);
CREATE TABLE mounts (id INTEGER PRIMARY KEY AUTOINCREMENT, rcloneInfo TEXT);
CREATE TABLE JobGroupInfo (id INTEGER PRIMARY KEY AUTOINCREMENT, sessionId TEXT NOT NULL, jobGroupIdString TEXT UNIQUE NOT NULL, startTime TEXT NOT NULL);
CREATE TABLE TransferredItem (id INTEGER PRIMARY KEY AUTOINCREMENT, jobGroupInfoId INTEGER NOT NULL);
CREATE TABLE batch_job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL);
INSERT INTO job (title, type, connectionName) VALUES ('Kept', 9, 'Embedded Rclone');
PRAGMA user_version = 13;
