-- Version 12 with a Copy job and its runs as earlier versions wrote them: the execution type given, or left
-- NULL by an insert that did not name it; a run that a crashed process left "running", one an earlier start
-- marked "unknown", a status text this version does not write, and a run without status.
CREATE TABLE job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, lastUpdated TEXT, lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, configJson TEXT, anotherAddTargetList TEXT, isChildJob TEXT, parentId TEXT, connectionName TEXT);
CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, startTime TEXT, elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER, executionType INTEGER DEFAULT 0, failureDetails TEXT);
CREATE TABLE mounts (id INTEGER PRIMARY KEY AUTOINCREMENT, rcloneInfo TEXT, remoteName TEXT, remotePath TEXT, mountPoint TEXT, mountCmdType TEXT, volumeName TEXT, networkMode INTEGER DEFAULT 0, allowOther INTEGER DEFAULT 0, allowNonEmpty INTEGER DEFAULT 0, vfsCacheMode TEXT, vfsCacheMaxSize TEXT, vfsCacheMaxAge TEXT, vfsDirCacheTime TEXT, readOnly INTEGER DEFAULT 0, vfsFilePerms TEXT, vfsDirPerms TEXT, status TEXT, lastError TEXT, autoMount INTEGER DEFAULT 0);
CREATE TABLE JobGroupInfo (id INTEGER PRIMARY KEY AUTOINCREMENT, sessionId TEXT NOT NULL, jobGroupIdString TEXT UNIQUE NOT NULL, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, jobGroupType TEXT, startTime TEXT NOT NULL, totalBytes INTEGER DEFAULT 0, transfers INTEGER DEFAULT 0, totalTransfers INTEGER DEFAULT 0, transferTime REAL DEFAULT 0.0, errors INTEGER DEFAULT 0, visible INTEGER DEFAULT 1, bytes INTEGER DEFAULT 0, speed REAL DEFAULT 0.0, isCancelJob INTEGER DEFAULT 0, jobManagerJobId INTEGER, jobName TEXT);
CREATE TABLE TransferredItem (id INTEGER PRIMARY KEY AUTOINCREMENT, jobGroupInfoId INTEGER NOT NULL, error TEXT, name TEXT, size INTEGER, bytes INTEGER, checked INTEGER, started_at TEXT, completed_at TEXT, original_group_field TEXT, FOREIGN KEY (jobGroupInfoId) REFERENCES JobGroupInfo(id) ON DELETE CASCADE);
INSERT INTO job (title, type, anotherAddTargetList, isChildJob, connectionName, srcRemote, srcPath, dstRemote, dstPath, configJson) VALUES ('Photos', 9, '[]', 'false', 'Embedded Rclone', 'local', '/pictures', 'nas', 'backup', '{}');
INSERT INTO history (jobId, startTime, elapsedTime, status, numFiles, numBytes, executionType) VALUES (1, '2023-02-01T08:00:00.000', 4, 'completed', 3, 4096, 1);
INSERT INTO history (jobId, startTime, elapsedTime, status, numFiles, numBytes, executionType, failureDetails) VALUES (1, '2023-02-02T08:00:00.000', 1, 'error', 0, 0, 0, 'a.jpg : permission denied');
INSERT INTO history (jobId, startTime, status) VALUES (1, '2023-02-03T08:00:00.000', 'unknown');
INSERT INTO history (jobId, startTime, status, executionType) VALUES (1, '2023-02-04T08:00:00.000', 'running', NULL);
INSERT INTO history (jobId, startTime, status, executionType) VALUES (1, '2023-02-05T08:00:00.000', 'stopped', 1);
INSERT INTO history (jobId, startTime, status, executionType) VALUES (1, '2023-02-06T08:00:00.000', NULL, NULL);
PRAGMA user_version = 12;
