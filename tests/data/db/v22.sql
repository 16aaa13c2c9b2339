-- A database that a newer build wrote.
CREATE TABLE job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, futureColumn TEXT);
CREATE TABLE future_table (id INTEGER PRIMARY KEY AUTOINCREMENT, payload TEXT);
INSERT INTO job (title, futureColumn) VALUES ('From the future', 'x');
PRAGMA user_version = 22;
