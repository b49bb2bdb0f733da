-- The driver on a SQLite database in the temporary directory (Backend=sqlite).
-- A table of fruit; NUMERIC(6,2) keeps exact decimals.
CREATE TABLE fruit (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, price NUMERIC(6,2), picked DATE, note VARCHAR(40))
-- Rows with every literal class: integers, exact decimals, texts, an ODBC date escape, NULL.
INSERT INTO fruit VALUES (1, 'apple', 1.25, {d '2024-09-01'}, 'crisp')
INSERT INTO fruit VALUES (2, 'pear', 2.10, {d '2024-09-15'}, NULL)
INSERT INTO fruit VALUES (3, 'plum', 0.90, {d '2024-08-20'}, 'sweet')
-- A second table, for a join.
CREATE TABLE stock (fruit_id INTEGER REFERENCES fruit (id), shop VARCHAR(20), amount INTEGER)
INSERT INTO stock VALUES (1, 'north', 40)
INSERT INTO stock VALUES (1, 'south', 25)
INSERT INTO stock VALUES (3, 'north', 12)
-- A join and an aggregate: how many of each fruit the shops hold.
SELECT f.name, SUM(s.amount) AS total, COUNT(DISTINCT s.shop) AS shops FROM fruit f JOIN stock s ON s.fruit_id = f.id GROUP BY f.name ORDER BY f.name
-- ODBC scalar functions on columns, run by the library inside SQLite.
SELECT name, {fn UCASE(name)} AS shout, {fn DAYNAME(picked)} AS day, {fn TIMESTAMPADD(SQL_TSI_MONTH, 1, picked)} AS a_month_on, price * 2 AS two FROM fruit ORDER BY id
-- one connection: a transaction rolled back; the fig inserted inside it is gone afterwards.
BEGIN
INSERT INTO fruit VALUES (4, 'fig', 3.00, {d '2024-09-30'}, 'rolled back')
SELECT COUNT(*) AS inside FROM fruit
ROLLBACK
SELECT COUNT(*) AS after_rollback FROM fruit
-- expect error 23000: a deliberate error: a second row with id 1 breaks the primary key, and the database says so.
INSERT INTO fruit VALUES (1, 'apple again', 1.00, {d '2024-10-01'}, NULL)
