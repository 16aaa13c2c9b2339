-- A database as the first release wrote it: jobs and their runs only.
CREATE TABLE job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, lastUpdated TEXT, lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, configJson TEXT);
CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, startTime TEXT, elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER);
INSERT INTO job (title, type, lastUpdated, created, srcRemote, srcPath, dstRemote, dstPath, configJson) VALUES ('Photos', 9, '2020-05-01 10:00:00', '2020-05-01 10:00:00', 'local', '/pictures', 'gdrive', 'backup', '{}');
INSERT INTO job (title, type, lastUpdated, created, srcRemote, srcPath, dstRemote, dstPath, configJson) VALUES ('Documents', 7, '2020-05-02 11:00:00', '2020-05-02 11:00:00', 'local', '/docs', 'box', 'docs', '{}');
INSERT INTO history (jobId, startTime, elapsedTime, status, numFiles, numBytes) VALUES (1, '2020-05-01T10:05:00.000', 12, 'completed', 3, 1024);
PRAGMA user_version = 1;
