/* The statement grammar through the driver manager: what SQLNativeSql gives
 * for each statement (the tree printed as SQL-92, or the text of another
 * dialect's statement with its ODBC escapes translated), how many markers
 * SQLNumParams counts, the statements refused at prepare with their state
 * and position, and the evaluator's refusal of statements that need tables.
 *
 * Every printed text is also prepared by SQLite (sqlite3_prepare_v2 on an
 * in-memory database holding the tables the statements name): the tables
 * below say, for each text SQLite refuses, why. Those are the forms a SQLite
 * dialect of the printer, or the back end's escape hooks, must write
 * differently; every other text SQLite must accept.
 * Usage: grammar, with ODBCSYSINI/ODBCINI naming data source "qnodbc". */
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Every failed CHECK adds one here and the run goes on, so a single run reports all the mismatches
   it reaches. main reads the count at the end to choose the exit status. */
static int failures;

/* The condition is evaluated exactly once, so calls with effects such as SQLPrepare may stand
   inside it. The second argument is evaluated only on failure, after the condition, and must then
   be a string. The do/while wrapper makes the macro one statement. A failure does not leave the
   function, so code after a CHECK must cope with the condition having been false. The .160
   precision keeps the very long statements of check_depth from flooding the output. */
#define CHECK(cond, sql)                                                                           \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      fprintf(stderr, "%s:%d: check failed: %s\n  statement: %.160s\n", __FILE__, __LINE__, #cond, \
              (sql));                                                                              \
      failures++;                                                                                  \
    }                                                                                              \
  } while (0)

/* The whole run shares one environment, one connection and one statement handle. Diagnostics
   therefore have to be read before the next ODBC call on the same handle, and a cursor or
   parameter binding left on stmt carries over into the next check. */
static SQLHENV env;
static SQLHDBC dbc;
static SQLHSTMT stmt;
/* Only the schema in main is executed on this database; the printed texts are merely prepared.
   That is why a row such as DROP TABLE t leaves the table there for the rows after it. */
static sqlite3 *lite;

/* A statement, what SQLNativeSql gives for it, the markers SQLNumParams
 * counts, and why SQLite refuses that text (null: SQLite accepts it). */
struct sent {
  /* The native text is compared byte for byte, so the doubled, leading and trailing blanks in the
     tables are part of the expectation. A change in the printer's spacing has to be made in these
     rows too. */
  const char *sql, *native;
  /* A question mark inside a string or a comment is not a marker: WHERE b = '?' AND c = ? LIMIT ?
     counts 2. A numbered marker counts as well, so a = ?1 gives 1. */
  int params;
  /* Only null or not null is tested. The wording is for the reader and is not compared with
     SQLite's own message. */
  const char *sqlite_refuses;
};

/* A statement refused at prepare: the state, and the byte position the
 * message names (0: none). */
struct refusal {
  /* The five-character SQLSTATE is expected from both SQLPrepare and SQLNativeSql for the same
     statement. */
  const char *sql, *state;
  /* Positions count from 1: in SELECT a, FROM t the ten bytes up to the blank after the comma put
     the offending FROM at 11. When the text ends too early the position may be one past its end,
     as with the 13 bytes of SELECT a FROM, which give 14. */
  int position;
};

/* Statements of the grammar: each becomes a tree, printed back as SQL-92
 * (or, for SELECT without FROM and VALUES, the evaluator's rows). */
static const struct sent trees[] = {
    {"SELECT a, b FROM t", " SELECT \"a\", \"b\" FROM \"t\"", 0, NULL},
    {"SELECT * FROM t", " SELECT *  FROM \"t\"", 0, NULL},
    {"SELECT t.* FROM t", " SELECT \"t\".* FROM \"t\"", 0, NULL},
    {"SELECT x.a AS \"first\", x.b second FROM t x WHERE x.a > 1",
     " SELECT \"x\".\"a\" AS \"first\", \"x\".\"b\" AS \"second\" FROM \"t\" \"x\" WHERE ( "
     "\"x\".\"a\" > 1  )",
     0, NULL},
    {"SELECT DISTINCT a FROM t", " SELECT DISTINCT \"a\" FROM \"t\"", 0, NULL},
    {"SELECT ALL a FROM main.t", " SELECT ALL \"a\" FROM \"main\".\"t\"", 0, NULL},
    {"SELECT \"odd\"\"name\".k FROM \"odd\"\"name\"",
     " SELECT \"odd\"\"name\".\"k\" FROM \"odd\"\"name\"", 0, NULL},
    {"SELECT t.a, u.d FROM t, u WHERE t.a = u.a",
     " SELECT \"t\".\"a\", \"u\".\"d\" FROM \"t\", \"u\" WHERE ( \"t\".\"a\" = \"u\".\"a\" )", 0,
     NULL},
    {"SELECT t.a FROM t INNER JOIN u ON t.a = u.a",
     " SELECT \"t\".\"a\" FROM  \"t\" INNER JOIN \"u\" ON ( \"t\".\"a\" = \"u\".\"a\" ) ", 0, NULL},
    {"SELECT t.a FROM t JOIN u ON t.a = u.a LEFT OUTER JOIN v ON v.a = t.a",
     " SELECT \"t\".\"a\" FROM   \"t\" INNER JOIN \"u\" ON ( \"t\".\"a\" = \"u\".\"a\" )  LEFT "
     "OUTER JOIN \"v\" ON ( \"v\".\"a\" = \"t\".\"a\" ) ",
     0, NULL},
    {"SELECT t.a FROM t LEFT JOIN u ON t.a = u.a",
     " SELECT \"t\".\"a\" FROM  \"t\" LEFT OUTER JOIN \"u\" ON ( \"t\".\"a\" = \"u\".\"a\" ) ", 0,
     NULL},
    {"SELECT t.a FROM t RIGHT JOIN u ON t.a = u.a",
     " SELECT \"t\".\"a\" FROM  \"t\" RIGHT OUTER JOIN \"u\" ON ( \"t\".\"a\" = \"u\".\"a\" ) ", 0,
     NULL},
    {"SELECT t.a FROM t FULL OUTER JOIN u ON t.a = u.a",
     " SELECT \"t\".\"a\" FROM  \"t\" FULL OUTER JOIN \"u\" ON ( \"t\".\"a\" = \"u\".\"a\" ) ", 0,
     NULL},
    {"SELECT a FROM t NATURAL JOIN u", " SELECT \"a\" FROM  \"t\" NATURAL INNER JOIN \"u\" ", 0,
     NULL},
    {"SELECT a FROM t JOIN u USING (a)",
     " SELECT \"a\" FROM  \"t\" INNER JOIN \"u\" USING ( \"a\" ) ", 0, NULL},
    {"SELECT t.a FROM {oj t LEFT OUTER JOIN u ON t.a = u.a}",
     " SELECT \"t\".\"a\" FROM  \"t\" LEFT OUTER JOIN \"u\" ON ( \"t\".\"a\" = \"u\".\"a\" ) ", 0,
     NULL},
    {"SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > 1",
     " SELECT \"a\",  COUNT(*)  FROM \"t\" GROUP BY \"a\" HAVING (  COUNT(*)  > 1  )", 0, NULL},
    {"SELECT a FROM t ORDER BY a DESC, b",
     " SELECT \"a\" FROM \"t\" ORDER BY \"a\" DESC , \"b\" ASC ", 0, NULL},
    {"SELECT a, b FROM t ORDER BY 2, 1 ASC",
     " SELECT \"a\", \"b\" FROM \"t\" ORDER BY 2  ASC , 1  ASC ", 0, NULL},
    {"SELECT a FROM t ORDER BY a + 1", " SELECT \"a\" FROM \"t\" ORDER BY ( \"a\" + 1  ) ASC ", 0,
     NULL},
    {"SELECT a FROM t UNION SELECT a FROM u",
     " SELECT \"a\" FROM \"t\" UNION  SELECT \"a\" FROM \"u\"", 0, NULL},
    {"SELECT a FROM t UNION ALL SELECT a FROM u UNION SELECT k FROM \"odd\"\"name\" ORDER BY 1",
     " SELECT \"a\" FROM \"t\" UNION ALL  SELECT \"a\" FROM \"u\" UNION  SELECT \"k\" FROM "
     "\"odd\"\"name\" ORDER BY 1  ASC ",
     0, NULL},
    {"SELECT a FROM t UNION (SELECT a FROM u)",
     " SELECT \"a\" FROM \"t\" UNION  SELECT \"a\" FROM \"u\"", 0, NULL},
    {"SELECT q.a FROM (SELECT a FROM t WHERE a > 0) q",
     " SELECT \"q\".\"a\" FROM (  SELECT \"a\" FROM \"t\" WHERE ( \"a\" > 0  ) ) \"q\"", 0, NULL},
    {"SELECT a FROM t WHERE a IN (SELECT a FROM u)",
     " SELECT \"a\" FROM \"t\" WHERE \"a\" IN  (  SELECT \"a\" FROM \"u\")", 0, NULL},
    {"SELECT a FROM t WHERE a NOT IN (1, 2, 3)",
     " SELECT \"a\" FROM \"t\" WHERE \"a\" NOT  IN  ( 1 , 2 , 3 )", 0, NULL},
    {"SELECT a FROM t WHERE EXISTS (SELECT a FROM u WHERE u.a = t.a)",
     " SELECT \"a\" FROM \"t\" WHERE  EXISTS (  SELECT \"a\" FROM \"u\" WHERE ( \"u\".\"a\" = "
     "\"t\".\"a\" ) ) ",
     0, NULL},
    {"SELECT a FROM t WHERE NOT EXISTS (SELECT a FROM u)",
     " SELECT \"a\" FROM \"t\" WHERE (  NOT  EXISTS (  SELECT \"a\" FROM \"u\" ) )", 0, NULL},
    {"SELECT a FROM t WHERE a = ANY (SELECT a FROM u)",
     " SELECT \"a\" FROM \"t\" WHERE \"a\" =  ANY  (  SELECT \"a\" FROM \"u\" ) ", 0,
     "no quantified comparisons (ANY, ALL, SOME) in SQLite"},
    {"SELECT a FROM t WHERE a > ALL (SELECT a FROM u)",
     " SELECT \"a\" FROM \"t\" WHERE \"a\" >  ALL  (  SELECT \"a\" FROM \"u\" ) ", 0,
     "no quantified comparisons (ANY, ALL, SOME) in SQLite"},
    {"SELECT a FROM t WHERE a < SOME (SELECT a FROM u)",
     " SELECT \"a\" FROM \"t\" WHERE \"a\" <  SOME  (  SELECT \"a\" FROM \"u\" ) ", 0,
     "no quantified comparisons (ANY, ALL, SOME) in SQLite"},
    {"SELECT a FROM t WHERE a = (SELECT MAX(a) FROM u)",
     " SELECT \"a\" FROM \"t\" WHERE ( \"a\" = (  SELECT  MAX( ALL \"a\" )  FROM \"u\" ) )", 0,
     NULL},
    {"SELECT COUNT(DISTINCT a), SUM(a), AVG(c), MIN(b), MAX(ALL a), SUM(DISTINCT a) FROM t",
     " SELECT  COUNT( DISTINCT \"a\" ) ,  SUM( ALL \"a\" ) ,  AVG( ALL \"c\" ) ,  MIN( ALL \"b\" ) "
     ",  MAX( ALL \"a\" ) ,  SUM( DISTINCT \"a\" )  FROM \"t\"",
     0, NULL},
    {"SELECT CAST(a AS VARCHAR(10)), CAST(b AS INTEGER), CAST(c AS NUMERIC(10,2)) FROM t",
     " SELECT  CAST ( \"a\" AS  CHARACTER VARYING( 10 ) ) ,  CAST ( \"b\" AS  INTEGER ) ,  CAST ( "
     "\"c\" AS  NUMERIC  ( 10, 2 ) )  FROM \"t\"",
     0, NULL},
    {"SELECT TRIM(b), TRIM(FROM b) FROM t",
     " SELECT  TRIM( \"b\" ) ,  TRIM(  FROM \"b\" )  FROM \"t\"", 0,
     "SQLite has trim(x[, y]), not TRIM(... FROM x)"},
    {"SELECT TRIM(b) AS tb FROM t", " SELECT  TRIM( \"b\" )  AS \"tb\" FROM \"t\"", 0, NULL},
    {"SELECT TRIM(LEADING 'x' FROM b), TRIM(BOTH FROM b), TRIM(? FROM b), TRIM(TRAILING FROM b) "
     "FROM t",
     " SELECT  TRIM( LEADING 'x'  FROM \"b\" ) ,  TRIM( BOTH  FROM \"b\" ) ,  TRIM(  ?  FROM \"b\" "
     ") ,  "
     "TRIM( TRAILING  FROM \"b\" )  FROM \"t\"",
     1, "SQLite has trim(x[, y]), not TRIM(... FROM x)"},
    {"SELECT a FROM t WHERE b LIKE 'x%'", " SELECT \"a\" FROM \"t\" WHERE \"b\" LIKE 'x%' ", 0,
     NULL},
    {"SELECT a FROM t WHERE b NOT LIKE 'x!_%' ESCAPE '!'",
     " SELECT \"a\" FROM \"t\" WHERE \"b\" NOT  LIKE 'x!_%'  ESCAPE '!' ", 0, NULL},
    {"SELECT a FROM t WHERE b LIKE 'x\\_%' {escape '\\'}",
     " SELECT \"a\" FROM \"t\" WHERE \"b\" LIKE 'x\\_%'  ESCAPE '\\' ", 0, NULL},
    {"SELECT a FROM t WHERE a BETWEEN 1 AND 10",
     " SELECT \"a\" FROM \"t\" WHERE ( ( \"a\" >= 1  ) AND ( \"a\" <= 10  ))", 0, NULL},
    {"SELECT a FROM t WHERE a NOT BETWEEN 1 AND 10",
     " SELECT \"a\" FROM \"t\" WHERE ( ( \"a\" < 1  ) OR ( \"a\" > 10  ))", 0, NULL},
    {"SELECT CASE WHEN a > 1 THEN 'big' ELSE 'small' END FROM t",
     " SELECT  CASE  WHEN ( \"a\" > 1  ) THEN 'big'  ELSE 'small'  END FROM \"t\"", 0, NULL},
    {"SELECT CASE a WHEN 1 THEN 'one' END FROM t",
     " SELECT  CASE \"a\"  WHEN 1  THEN 'one'  END FROM \"t\"", 0, NULL},
    {"SELECT COALESCE(b, 'none'), NULLIF(a, 0) FROM t",
     " SELECT COALESCE( \"b\", 'none' ), NULLIF( \"a\", 0 ) FROM \"t\"", 0, NULL},
    {"SELECT a FROM t WHERE b IS NULL OR c IS NOT NULL",
     " SELECT \"a\" FROM \"t\" WHERE ( \"b\" IS NULL OR \"c\" IS NOT NULL)", 0, NULL},
    {"SELECT a FROM t WHERE a = ? AND b = ?",
     " SELECT \"a\" FROM \"t\" WHERE ( ( \"a\" =  ?  ) AND ( \"b\" =  ?  ))", 2, NULL},
    {"SELECT {fn UCASE(b)}, {fn CONCAT(b, 'x')} FROM t",
     " SELECT UCASE( \"b\" ) , CONCAT( \"b\", 'x'  )  FROM \"t\"", 0,
     "ODBC function names: SQLite has upper(), and || for CONCAT"},
    {"SELECT date, time FROM w3 WHERE timestamp > DATE '2024-01-02'",
     " SELECT \"date\", \"time\" FROM \"w3\" WHERE ( \"timestamp\" > {d'2024-01-02'} )", 0,
     "a date is printed as the ODBC escape {d'...'}"},
    {"SELECT a FROM u WHERE d = {d '2024-01-02'}",
     " SELECT \"a\" FROM \"u\" WHERE ( \"d\" = {d'2024-01-02'} )", 0,
     "a date is printed as the ODBC escape {d'...'}"},
    {"SELECT a FROM t WHERE a > 1 -- a comment", " SELECT \"a\" FROM \"t\" WHERE ( \"a\" > 1  )", 0,
     NULL},
    {"SELECT a /* inner */ FROM t", " SELECT \"a\" FROM \"t\"", 0, NULL},
    {"INSERT INTO t VALUES (1, 'one', 1.5)", "INSERT INTO \"t\" VALUES ( 1 , 'one' , 1.5 ) ", 0,
     NULL},
    {"INSERT INTO t (a, b) VALUES (?, ?)",
     "INSERT INTO \"t\" ( \"a\", \"b\" )  VALUES (  ? ,  ?  ) ", 2, NULL},
    {"INSERT INTO t (a) VALUES (DEFAULT)", "INSERT INTO \"t\" ( \"a\" )  VALUES (  DEFAULT  ) ", 0,
     "SQLite takes no DEFAULT in VALUES"},
    {"INSERT INTO t DEFAULT VALUES", "INSERT INTO \"t\" DEFAULT VALUES ", 0, NULL},
    {"INSERT INTO t (a, b) SELECT a, 'copy' FROM u",
     "INSERT INTO \"t\" ( \"a\", \"b\" )  SELECT \"a\", 'copy'  FROM \"u\"", 0, NULL},
    {"INSERT INTO t SELECT a, b, c FROM t WHERE a > 1",
     "INSERT INTO \"t\" SELECT \"a\", \"b\", \"c\" FROM \"t\" WHERE ( \"a\" > 1  )", 0, NULL},
    {"UPDATE t SET a = 1", "UPDATE \"t\" SET \"a\" = 1 ", 0, NULL},
    {"UPDATE t SET a = a + 1, b = NULL WHERE c > 0",
     "UPDATE \"t\" SET \"a\" = ( \"a\" + 1  ), \"b\" =  NULL  WHERE ( \"c\" > 0  )", 0, NULL},
    {"UPDATE t SET a = (SELECT MAX(a) FROM u) WHERE b = ?",
     "UPDATE \"t\" SET \"a\" = (  SELECT  MAX( ALL \"a\" )  FROM \"u\" ) WHERE ( \"b\" =  ?  )", 1,
     NULL},
    {"DELETE FROM t", "DELETE FROM \"t\"", 0, NULL},
    {"DELETE FROM t WHERE a = 1", "DELETE FROM \"t\" WHERE ( \"a\" = 1  )", 0, NULL},
    {"CREATE TABLE n1 (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20) UNIQUE, c DOUBLE PRECISION "
     "DEFAULT 0)",
     "CREATE TABLE \"n1\" ( \"a\" INTEGER NOT NULL PRIMARY KEY , \"b\" CHARACTER VARYING( 20 ) "
     "UNIQUE , \"c\" DOUBLE PRECISION DEFAULT 0  ) ",
     0, NULL},
    {"CREATE TABLE n2 (a SMALLINT, b BIGINT, c REAL, d FLOAT, e DECIMAL(10,2), f NUMERIC(5), g "
     "CHAR(3), h DATE, i TIME, j TIMESTAMP, k BLOB, l VARBINARY(16), m BINARY(4), n BOOLEAN, o "
     "TEXT, p LONG VARCHAR, q CHAR)",
     "CREATE TABLE \"n2\" ( \"a\" SMALLINT , \"b\" BIGINT , \"c\" REAL , \"d\" FLOAT , \"e\" "
     "DECIMAL  ( 10, 2 ) , \"f\" NUMERIC  ( 5 ) , \"g\" CHARACTER( 3 ) , \"h\" DATE , \"i\" TIME , "
     "\"j\" TIMESTAMP , \"k\" LONG VARBINARY , \"l\" VARBINARY( 16 ) , \"m\" BINARY( 4 ) , \"n\" "
     "BIT , \"o\" LONG VARCHAR , \"p\" LONG VARCHAR , \"q\" CHARACTER  ) ",
     0, NULL},
    {"CREATE TABLE n3 (a INTEGER CHECK (a > 0), b INTEGER REFERENCES t (a), c INTEGER NULL)",
     "CREATE TABLE \"n3\" ( \"a\" INTEGER CHECK ( \"a\" > 0  ), \"b\" INTEGER REFERENCES \"t\" ( "
     "\"a\" ) , \"c\" INTEGER  NULL  ) ",
     0, NULL},
    {"CREATE TABLE n4 (a INTEGER, b INTEGER, PRIMARY KEY (a, b), UNIQUE (b), CHECK (a IS NOT "
     "NULL), FOREIGN KEY (a) REFERENCES t (a) ON DELETE CASCADE)",
     "CREATE TABLE \"n4\" ( \"a\" INTEGER , \"b\" INTEGER ,  PRIMARY KEY ( \"a\", \"b\" ) ,  "
     "UNIQUE ( \"b\" ) ,  CHECK ( \"a\" IS NOT NULL ) ,  FOREIGN KEY ( \"a\" ) REFERENCES \"t\" ( "
     "\"a\" ) ON DELETE CASCADE  ) ",
     0, NULL},
    {"CREATE TABLE n5 (a INTEGER, FOREIGN KEY (a) REFERENCES t (a))",
     "CREATE TABLE \"n5\" ( \"a\" INTEGER ,  FOREIGN KEY ( \"a\" ) REFERENCES \"t\" ( \"a\" ) ON "
     "DELETE NO ACTION  ) ",
     0, NULL},
    {"CREATE VIEW w AS SELECT a FROM t", "CREATE VIEW \"w\" AS  SELECT \"a\" FROM \"t\"", 0, NULL},
    {"CREATE VIEW w2 (x, y) AS SELECT a, b FROM t WHERE a > 0",
     "CREATE VIEW \"w2\" ( \"x\", \"y\" )  AS  SELECT \"a\", \"b\" FROM \"t\" WHERE ( \"a\" > 0  )",
     0, NULL},
    {"CREATE INDEX i2 ON t (a)", "CREATE INDEX \"i2\" ON \"t\" ( \"a\" ASC  ) ", 0, NULL},
    {"CREATE UNIQUE INDEX i3 ON t (a DESC, b ASC)",
     "CREATE UNIQUE INDEX \"i3\" ON \"t\" ( \"a\" DESC, \"b\" ASC  ) ", 0, NULL},
    {"DROP TABLE t", "DROP TABLE \"t\"", 0, NULL},
    {"DROP TABLE t CASCADE", "DROP TABLE \"t\" CASCADE ", 0,
     "SQLite's DROP takes no CASCADE or RESTRICT"},
    {"DROP VIEW v RESTRICT", "DROP VIEW \"v\" RESTRICT ", 0,
     "SQLite's DROP takes no CASCADE or RESTRICT"},
    {"DROP INDEX i", "DROP INDEX \"i\"", 0, NULL},
    {"COMMIT", "COMMIT WORK ", 0, "SQLite's COMMIT and ROLLBACK take no WORK"},
    {"ROLLBACK WORK", "ROLLBACK WORK ", 0, "SQLite's COMMIT and ROLLBACK take no WORK"},
    {"SELECT 1 AS one", "SELECT 1  AS \"one\"", 0, NULL},
    {"SELECT \"x y\", \"select\" FROM \"odd\"\"name\" WHERE \"select\" IS NOT NULL",
     " SELECT \"x y\", \"select\" FROM \"odd\"\"name\" WHERE \"select\" IS NOT NULL", 0, NULL},
    {"SELECT a + (SELECT MAX(a) FROM u) AS m FROM t",
     " SELECT ( \"a\" + (  SELECT  MAX( ALL \"a\" )  FROM \"u\" ) ) AS \"m\" FROM \"t\"", 0, NULL},
    {"SELECT a FROM t WHERE a = - ? OR b LIKE ? ESCAPE ?",
     " SELECT \"a\" FROM \"t\" WHERE ( ( \"a\" = (  -  ?  ) ) OR \"b\" LIKE  ?  ESCAPE  ? )", 3,
     NULL},
    {"INSERT INTO t (a) (SELECT a FROM u)", "INSERT INTO \"t\" ( \"a\" )  SELECT \"a\" FROM \"u\"",
     0, NULL},
    {"SELECT ? AS p, 1 + 1 AS two", "SELECT  ?  AS \"p\", ( 1  + 1  ) AS \"two\"", 1, NULL},
    {"SELECT t.a, b FROM t LEFT OUTER JOIN u ON t.a = u.a AND u.k IN (?, ?) WHERE u.a IS NULL",
     " SELECT \"t\".\"a\", \"b\" FROM  \"t\" LEFT OUTER JOIN \"u\" ON ( ( \"t\".\"a\" = "
     "\"u\".\"a\" ) AND \"u\".\"k\" IN  (  ? ,  ? ))  WHERE \"u\".\"a\" IS NULL",
     2, NULL},
    {"SELECT {fn CONCAT(b, 'x')} AS bx FROM t",
     " SELECT CONCAT( \"b\", 'x'  )  AS \"bx\" FROM \"t\"", 0,
     "ODBC function names: SQLite has upper(), and || for CONCAT"},
    {"SELECT a FROM t WHERE a > 1;", " SELECT \"a\" FROM \"t\" WHERE ( \"a\" > 1  )", 0, NULL},
};

/* Statements of other dialects: their text goes on, escapes translated. */
static const struct sent texts[] = {
    {"VALUES (1, 2)", "VALUES (1 , 2 )", 0, NULL},
    {"PRAGMA table_info(t)", "PRAGMA table_info(t)", 0, NULL},
    {"SELECT a FROM t LIMIT 10", "SELECT a FROM t LIMIT 10", 0, NULL},
    {"CREATE TABLE IF NOT EXISTS z (a INTEGER)", "CREATE TABLE IF NOT EXISTS z (a INTEGER)", 0,
     NULL},
    {"CREATE TABLE z (a INTEGER PRIMARY KEY) WITHOUT ROWID",
     "CREATE TABLE z (a INTEGER PRIMARY KEY) WITHOUT ROWID", 0, NULL},
    {"WITH r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 5) SELECT n FROM r",
     "WITH r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 5) SELECT n FROM r", 0, NULL},
    {"DROP TABLE IF EXISTS t", "DROP TABLE IF EXISTS t", 0, NULL},
    {"INSERT INTO t VALUES (1, 'a', 1.0), (2, {fn UCASE('b')}, 2.0)",
     "INSERT INTO t VALUES (1, 'a', 1.0), (2, UCASE('b'), 2.0)", 0,
     "the default keeps the ODBC name UCASE (the hook gives upper)"},
    {"SELECT a FROM t EXCEPT SELECT a FROM u", "SELECT a FROM t EXCEPT SELECT a FROM u", 0, NULL},
    {"SELECT t.a FROM t CROSS JOIN u", "SELECT t.a FROM t CROSS JOIN u", 0, NULL},
    {"SELECT {fn UCASE(b)} FROM t WHERE d = {d '2024-01-02'} AND b = ? LIMIT 1",
     "SELECT UCASE(b) FROM t WHERE d = DATE '2024-01-02' AND b = ? LIMIT 1", 1,
     "the default keeps the ODBC name UCASE (the hook gives upper)"},
    {"SELECT '{fn x}' FROM t LIMIT 1", "SELECT '{fn x}' FROM t LIMIT 1", 0, NULL},
    {"SELECT 1 UNION SELECT 2", "SELECT 1 UNION SELECT 2", 0, NULL},
    {"SELECT printf('%d', a) FROM t", "SELECT printf('%d', a) FROM t", 0, NULL},
    {"SELECT a FROM t WHERE b LIKE 'a' {escape '\\'} LIMIT 2",
     "SELECT a FROM t WHERE b LIKE 'a' ESCAPE '\\' LIMIT 2", 0, NULL},
    {"SELECT {fn UCASE({fn LTRIM(b)})} FROM t LIMIT ?", "SELECT UCASE(LTRIM(b)) FROM t LIMIT ?", 1,
     "the default keeps the ODBC name UCASE (the hook gives upper)"},
    {"SELECT a FROM t WHERE b = '?' AND c = ? LIMIT ?",
     "SELECT a FROM t WHERE b = '?' AND c = ? LIMIT ?", 2, NULL},
    {"SELECT a FROM t LIMIT 1 /* {fn x} ? */", "SELECT a FROM t LIMIT 1 /* {fn x} ? */", 0, NULL},
    {"SELECT a FROM t LIMIT 1 -- {d '2024-01-01'} ?",
     "SELECT a FROM t LIMIT 1 -- {d '2024-01-01'} ?", 0, NULL},
    {"REPLACE INTO t VALUES (1, 'a', 2.0)", "REPLACE INTO t VALUES (1, 'a', 2.0)", 0, NULL},
    {"INSERT OR IGNORE INTO t VALUES (?, ?, ?)", "INSERT OR IGNORE INTO t VALUES (?, ?, ?)", 3,
     NULL},
    {"SELECT [a], `b` FROM t", "SELECT [a], `b` FROM t", 0, NULL},
    {"SELECT a FROM t WHERE a % 2 = 1", "SELECT a FROM t WHERE a % 2 = 1", 0, NULL},
    {"SELECT t.a FROM {oj t LEFT OUTER JOIN u ON t.a = u.a} LIMIT 1",
     "SELECT t.a FROM t LEFT OUTER JOIN u ON t.a = u.a LIMIT 1", 0, NULL},
    {"SELECT a FROM t WHERE c < {ts '2024-01-02 03:04:05'} OR b > {t '10:00:00'} LIMIT 1",
     "SELECT a FROM t WHERE c < TIMESTAMP '2024-01-02 03:04:05' OR b > TIME '10:00:00' LIMIT 1", 0,
     "the default writes DATE '...' (the hook gives SQLite's form)"},
    {"SELECT a FROM t WHERE b LIKE 'a' {escape '\\'} LIMIT 2",
     "SELECT a FROM t WHERE b LIKE 'a' ESCAPE '\\' LIMIT 2", 0, NULL},
    {"SELECT a FROM t WHERE a = ?1", "SELECT a FROM t WHERE a = ?1", 1, NULL},
    {"UPDATE t SET a = 1 RETURNING a", "UPDATE t SET a = 1 RETURNING a", 0, NULL},
    {"SELECT \"a\"\"b\" FROM \"odd\"\"name\" LIMIT {fn ABS(-1)}",
     "SELECT \"a\"\"b\" FROM \"odd\"\"name\" LIMIT ABS(-1)", 0, NULL},
};

/* Statements refused at prepare. */
static const struct refusal refusals[] = {
    {"SELECT COUNT(a) FROM t", "42000", 8},
    {"SELECT (SELECT MAX(a) FROM u) FROM t", "42000", 9},
    {"UPDATE t SET a = DEFAULT", "42000", 18},
    {"SELECT a FROM t WHERE ? BETWEEN a AND 2", "42000", 23},
    {"CREATE TABLE z (a VARCHAR)", "42000", 26},
    {"CREATE TABLE z (a INTEGER CHECK (a IS NOT NULL))", "42000", 33},
    {"CREATE TABLE z (a INTEGER, CONSTRAINT pk PRIMARY KEY (a))", "42000", 28},
    {"SELECT a, FROM t", "42000", 11},
    {"INSERT INTO t VALUES (1", "42000", 24},
    {"SELECT a FROM t WHERE {fn NOPE(1)} = 1", "42000", 32},
    {"SELECT a", "42000", 8},
    {"SELECT a FROM t {escape", "42000", 17},
    {"SELECT {x 1} FROM t LIMIT 1", "42000", 9},
    {"{?= call f(1)}", "HYC00", 0},
    {"SELECT {fn UCASE(b) FROM t LIMIT 1", "42000", 21},
    {"SELECT {fn UCASE(b)} FROM t WHERE b = {q 1} LIMIT 1", "42000", 40},
    {"SELECT *, a FROM t", "42000", 9},
    {"SELECT a FROM t WHERE t.* = 1", "42000", 25},
    {"SELECT a FROM t UNION (SELECT a FROM u UNION SELECT a FROM u)", "42000", 24},
    {"SELECT a FROM t WHERE (SELECT a FROM u) = 1", "42000", 24},
    {"SELECT a FROM t WHERE b = {d '2024-02-30'}", "22008", 30},
    {"CREATE TABLE z (a INTEGER, FOREIGN KEY (a) REFERENCES t)", "42000", 56},
    {"CREATE TABLE z (a INTEGER, FOREIGN KEY (a) REFERENCES t (a) ON UPDATE CASCADE)", "42000", 64},
    {"SELECT a FROM t x (c)", "42000", 19},
    {"SELECT a.b.c.d FROM t", "42000", 14},
    {"INSERT INTO t VALUES (1) 2", "42000", 26},
    {"{call p(1)}", "HYC00", 0},
    {"SELECT FROM t", "42000", 8},
    {"SELECT a FROM t WHERE", "42000", 22},
    {"SELECT a FROM", "42000", 14},
};

/* Reads only the first diagnostic record of the handle. The state buffer needs 6 bytes, five
   characters and the terminator, and size must fit a SQLSMALLINT. Call it right after the call
   under test, because the next ODBC function on that handle discards its records. */
static void state_of(SQLSMALLINT type, SQLHANDLE h, char *state, char *message, size_t size) {
  SQLINTEGER native;
  SQLSMALLINT length;
  /* Both buffers are emptied first, so when there is no record the caller compares against an
     empty string and its check fails, instead of matching what an earlier statement left behind. */
  state[0] = '\0';
  message[0] = '\0';
  /* The return code is not needed: a message longer than the buffer is cut but still terminated,
     and a missing record leaves the empty strings set above. */
  SQLGetDiagRec(type, h, 1, (SQLCHAR *)state, &native, (SQLCHAR *)message, (SQLSMALLINT)size,
                &length);
}

/* SQLNativeSql's text of sql into out; 0 when it fails. */
static int native_sql(const char *sql, char *out, SQLINTEGER size) {
  SQLINTEGER length = 0;
  /* SQLNativeSql works on the connection, not on a statement, so nothing needs to be prepared
     first and its errors are read from dbc. */
  SQLRETURN rc = SQLNativeSql(dbc, (SQLCHAR *)sql, SQL_NTS, (SQLCHAR *)out, size, &length);
  /* Anything but plain success counts as failure. That includes SQL_SUCCESS_WITH_INFO, which
     reports a text cut to fit the buffer, so a truncated text never reaches the comparisons. */
  if (rc != SQL_SUCCESS) {
    char state[6], message[512];
    state_of(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    fprintf(stderr, "  SQLNativeSql: %s %s\n", state, message);
    return 0;
  }
  /* The reported length must match the text as well. For DELETE FROM "t" both must be 15. A
     mismatch returns 0 without printing a diagnostic, which tells it apart from a refused
     statement in the output. */
  return length == (SQLINTEGER)strlen(out);
}

/* Whether SQLite prepares text; its message in why when it does not. */
static int sqlite_accepts(const char *text, const char **why) {
  sqlite3_stmt *prepared = NULL;
  /* The length -1 makes SQLite read up to the terminator. Preparing resolves table and column
     names against the schema but runs nothing. Only the first statement of the text is compiled,
     and the null last argument means that any remainder is not reported. */
  int rc = sqlite3_prepare_v2(lite, text, -1, &prepared, NULL);
  *why = rc == SQLITE_OK ? "" : sqlite3_errmsg(lite);
  /* After a failed prepare the handle is null and finalizing it does nothing, so the message in
     why survives. That message belongs to the connection and must be used before the next SQLite
     call on lite. */
  sqlite3_finalize(prepared);
  return rc == SQLITE_OK;
}

/* Takes each row through four questions: is the native text exact, does the statement prepare with
   the right marker count, is the printed form stable (trees only), and does SQLite judge that text
   as the row says. The tree flag must match the table passed in. */
static void check_sent(const struct sent *cases, size_t n, int tree) {
  for (size_t i = 0; i < n; i++) {
    const struct sent *c = &cases[i];
    char native[2048];
    if (!native_sql(c->sql, native, sizeof native)) {
      /* Records the failure unconditionally. The rest of the row is skipped because native holds
         no usable text to compare or to hand to SQLite. */
      CHECK(0, c->sql);
      continue;
    }
    /* The brackets make leading and trailing blanks visible, which are often the whole difference
       between the two texts. */
    if (strcmp(native, c->native) != 0)
      fprintf(stderr, "  gave     [%s]\n  expected [%s]\n", native, c->native);
    CHECK(strcmp(native, c->native) == 0, c->sql);
    /* Starts at -1, a count no row expects, so a call that succeeds without storing a number
       cannot pass as 0 markers. */
    SQLSMALLINT params = -1;
    /* This must come before SQLNumParams, which needs a prepared statement on the handle. It also
       holds SQLPrepare to the same verdict as SQLNativeSql for every row. */
    CHECK(SQLPrepare(stmt, (SQLCHAR *)c->sql, SQL_NTS) == SQL_SUCCESS, c->sql);
    CHECK(SQLNumParams(stmt, &params) == SQL_SUCCESS && params == c->params, c->sql);
    if (tree) {
      /* The printed text is in the grammar too, and prints back the same. */
      char again[2048];
      /* Printing must reach a fixed point after one pass. ORDER BY 2, 1 ASC prints as ORDER BY 2
         ASC , 1  ASC, and that text must give itself again. The check also shows that forms the
         printer introduces, such as {d'2024-01-02'} for DATE '2024-01-02', are read back by the
         grammar. A failure names the printed text, not the row's statement. */
      CHECK(native_sql(native, again, sizeof again) && strcmp(again, native) == 0, native);
    }
    const char *why;
    /* SQLite is given the printed text, not the row's own statement. COMMIT, for example, is
       listed as refused because it is printed as COMMIT WORK. */
    int accepted = sqlite_accepts(native, &why);
    /* A mismatch counts in both directions: SQLite accepting a text that the row lists as refused
       fails too. This keeps the table an exact list of the forms that need different writing, so a
       row has to lose its reason once its text becomes acceptable. */
    if (accepted != (c->sqlite_refuses == NULL))
      fprintf(stderr, "  SQLite %s [%s]%s%s\n", accepted ? "accepts" : "refuses", native,
              accepted ? "" : ": ", why);
    CHECK(accepted == (c->sqlite_refuses == NULL), c->sql);
  }
}

static void check_refused(void) {
  /* The text in printed is never read. The buffer only gives SQLNativeSql somewhere to write in a
     call that is expected to fail. */
  char state[6], message[512], printed[256];
  for (size_t i = 0; i < sizeof refusals / sizeof refusals[0]; i++) {
    const struct refusal *c = &refusals[i];
    /* The refusal has to come from SQLPrepare itself; these statements are never executed, so an
       error put off until execution would show up here as a failure. */
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR *)c->sql, SQL_NTS);
    state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    if (rc != SQL_ERROR || strcmp(state, c->state) != 0)
      fprintf(stderr, "  SQLPrepare gave %d %s %s\n", (int)rc, state, message);
    CHECK(rc == SQL_ERROR && strcmp(state, c->state) == 0, c->sql);
    /* Rows with position 0, the two procedure calls refused with HYC00, are checked for their
       state alone. */
    if (c->position > 0) {
      char where[32];
      /* The colon closes the number. Without it an expected position 2 would also be found in a
         message naming position 24. As an example, SELECT COUNT(a) FROM t must name position 8,
         where COUNT starts after the seven bytes of SELECT and its blank. The buffer has room for
         any int. */
      snprintf(where, sizeof where, "position %d:", c->position);
      if (strstr(message, where) == NULL) fprintf(stderr, "  message: %s\n", message);
      CHECK(strstr(message, where) != NULL, c->sql);
    }
    SQLINTEGER length = 0;
    /* The same statement must be refused with the same state through the connection, so the two
       entry points cannot drift apart. Only the state is compared this time, not the position. */
    rc = SQLNativeSql(dbc, (SQLCHAR *)c->sql, SQL_NTS, (SQLCHAR *)printed, sizeof printed, &length);
    state_of(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    CHECK(rc == SQL_ERROR && strcmp(state, c->state) == 0, c->sql);
  }
}

/* The evaluator runs statements without tables; a tree or a text that
 * needs tables prepares, and is refused when it runs. */
static void check_evaluator(void) {
  static const char *const need_tables[] = {
      "SELECT a FROM t",      "DELETE FROM t WHERE a = 1", "CREATE TABLE n (a INTEGER)",
      "PRAGMA table_info(t)", "SELECT a FROM t LIMIT 1",
  };
  char state[6], message[512];
  for (size_t i = 0; i < sizeof need_tables / sizeof need_tables[0]; i++) {
    const char *sql = need_tables[i];
    /* Preparing must succeed even though the statement cannot run here, because the refusal
       belongs to execution. */
    CHECK(SQLPrepare(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_SUCCESS, sql);
    SQLSMALLINT columns = -1;
    /* A statement that needs tables reports 0 result columns, even SELECT a FROM t, which names
       one. The starting value of -1 shows up a call that stores nothing. */
    CHECK(SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns == 0, sql);
    CHECK(SQLExecute(stmt) == SQL_ERROR, sql);
    state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    /* HYC00 is ODBC's state for an optional feature that is not implemented. The wording is
       checked too, so that another refusal with the same state does not pass. */
    CHECK(strcmp(state, "HYC00") == 0 && strstr(message, "needs tables") != NULL, sql);
    /* Running the text directly has to end in the same refusal as preparing and executing it. Here
       the check looks for another part of the message, the Backend=sqlite setting it names. */
    CHECK(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_ERROR, sql);
    state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    CHECK(strcmp(state, "HYC00") == 0 && strstr(message, "Backend=sqlite") != NULL, sql);
  }
  /* A statement with a parameter: counted, bound, and still refused. */
  const char *with_marker = "UPDATE t SET a = ? WHERE b = 'x'";
  /* SQLBindParameter keeps the addresses of value and length and reads them only at execution, so
     both must stay alive until SQLExecute has returned. */
  SQLINTEGER value = 7;
  SQLLEN length = 0;
  SQLSMALLINT params = 0;
  CHECK(SQLPrepare(stmt, (SQLCHAR *)with_marker, SQL_NTS) == SQL_SUCCESS, with_marker);
  CHECK(SQLNumParams(stmt, &params) == SQL_SUCCESS && params == 1, with_marker);
  /* With the marker bound, the execution cannot fail for want of a parameter, so the HYC00
     expected below can only come from the statement itself. */
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &length);
  CHECK(SQLExecute(stmt) == SQL_ERROR, with_marker);
  state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
  CHECK(strcmp(state, "HYC00") == 0, with_marker);
  /* Drops the binding while value and length still exist. The handle is used again after this
     function returns, when both addresses would point to dead stack memory. */
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  /* The forms without tables still run: BETWEEN's comparisons included. */
  const char *runs = "SELECT 2 BETWEEN 1 AND 3 AS inside, 5 NOT BETWEEN 1 AND 3 AS outside";
  /* BETWEEN has no form of its own: 2 BETWEEN 1 AND 3 becomes 2 >= 1 AND 2 <= 3, and 5 NOT BETWEEN
     1 AND 3 becomes 5 < 1 OR 5 > 3. Both are true, so both columns are expected to be 1. */
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)runs, SQL_NTS) == SQL_SUCCESS, runs);
  /* The results start at -1, so a SQLGetData call that fails leaves a value the comparison below
     rejects. That is why its return codes are not tested. */
  SQLINTEGER inside = -1, outside = -1;
  CHECK(SQLFetch(stmt) == SQL_SUCCESS, runs);
  SQLGetData(stmt, 1, SQL_C_SLONG, &inside, 0, NULL);
  SQLGetData(stmt, 2, SQL_C_SLONG, &outside, 0, NULL);
  CHECK(inside == 1 && outside == 1, runs);
  /* The fetched row leaves a cursor open on stmt. Without closing it, the next SQLPrepare on this
     handle would be refused for an invalid cursor state. */
  SQLFreeStmt(stmt, SQL_CLOSE);
  /* A node the evaluator has no rule for is refused when it runs. */
  static const char *const unsupported[] = {
      "SELECT CAST(1 AS INTEGER) AS c",
      "SELECT 1 IN (SELECT a FROM t) AS x",
      "SELECT EXISTS (SELECT a FROM t) AS x",
      "SELECT 'a' LIKE 'b' AS x",
      "SELECT 1 = (SELECT MAX(a) FROM t) AS x",
      "SELECT COUNT(*) AS n",
      "SELECT TRIM(' x ') AS t",
  };
  /* These statements have no FROM at the outer level, even where a subquery names a table. Each
     must prepare and then fail at execution, so the evaluator refuses what it has no rule for
     instead of returning a wrong value. Only the state is checked, not the wording. */
  for (size_t i = 0; i < sizeof unsupported / sizeof unsupported[0]; i++) {
    const char *sql = unsupported[i];
    CHECK(SQLPrepare(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_SUCCESS, sql);
    CHECK(SQLExecute(stmt) == SQL_ERROR, sql);
    state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    CHECK(strcmp(state, "HYC00") == 0, sql);
  }
}

/* text = prefix, unit n times, middle, close n times (malloc'd). */
static char *repeated(const char *prefix, const char *unit, long n, const char *middle,
                      const char *close) {
  /* The exact size, with one byte for the terminator. The UNION chain of 200 needs 15 + 22 * 200 +
     0 + 1 = 4416 bytes. The writes below are unbounded, so any new piece added to the text has to
     be counted here as well. */
  size_t size = strlen(prefix) + (strlen(unit) + strlen(close)) * (size_t)n + strlen(middle) + 1;
  /* The start is kept in t to be returned, while w moves along as the write position. The caller
     owns the result and frees it. */
  char *t = malloc(size), *w = t;
  /* Status 2 marks a run that could not be carried out, as opposed to 1 for failed checks. */
  if (t == NULL) exit(2);
  /* sprintf returns the count without the terminator, so each piece overwrites the terminator of
     the one before. Advancing w also spares a search for the end on every round, which matters
     with thousands of repetitions. */
  w += sprintf(w, "%s", prefix);
  for (long i = 0; i < n; i++) w += sprintf(w, "%s", unit);
  w += sprintf(w, "%s", middle);
  /* The closings balance only the n units; whatever the prefix opens must be closed by middle.
     With n = 1 the IN case gives SELECT a FROM t WHERE a IN (SELECT a FROM t WHERE a IN (1)),
     where the first bracket comes from the middle piece 1) and the second from close. */
  for (long i = 0; i < n; i++) w += sprintf(w, "%s", close);
  return t;
}

/* Nesting past the limit is refused with 42000, in the grammar and in the
 * escapes of a text; within it, the printed text is SQLite's too. */
static void check_depth(void) {
  /* The counts lie well to either side of the limits, 3000 or 5000 for refusal and at most 200 for
     acceptance, so the table does not pin down the exact limit. A case that is to be accepted must
     satisfy both the driver's limit and SQLite's. */
  static const struct {
    const char *prefix, *unit, *middle, *close;
    long n;
    /* When 1, the driver must refuse the statement at prepare. When 0, the driver must print it
       and SQLite must accept the printed text. */
    int refused;
  } cases[] = {
      {"SELECT a FROM t WHERE a IN (", "SELECT a FROM t WHERE a IN (", "1)", ")", 3000, 1},
      {"SELECT a FROM t WHERE ", "EXISTS (SELECT a FROM t WHERE ", "1 = 1", ")", 3000, 1},
      {"SELECT ", "{fn UCASE(", "b", ")}", 3000, 1}, /* a text: LIMIT follows */
      /* chains build left-deep trees as deep as they are long */
      {"SELECT a FROM t WHERE a = 1", " OR a = 1", "", "", 5000, 1},
      {"SELECT a FROM t WHERE a = 1", " AND a = 1", "", "", 5000, 1},
      {"SELECT a FROM t WHERE a = 0", " + 1", "", "", 5000, 1},
      {"SELECT a FROM t", " UNION SELECT a FROM t", "", "", 5000, 1},
      {"SELECT t.a FROM t", " JOIN u ON 1 = 1", "", "", 5000, 1},
      /* printed fully parenthesised: SQLite's parser stack takes about 100 */
      {"SELECT a FROM t WHERE a = 1", " OR a = 1", "", "", 40, 0},
      {"SELECT a FROM t", " UNION SELECT a FROM t", "", "", 200, 0},
      /* SQLite's own parser takes about a dozen levels of these */
      {"SELECT a FROM t WHERE a IN (", "SELECT a FROM t WHERE a IN (", "1)", ")", 10, 0},
      {"SELECT a FROM t WHERE a = ", "(SELECT a FROM t WHERE a = ", "1", ")", 10, 0},
  };
  char state[6], message[512];
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    char *body =
        repeated(cases[i].prefix, cases[i].unit, cases[i].n, cases[i].middle, cases[i].close);
    /* The 32 spare bytes hold the longest suffix added below, 15 characters, and the terminator. */
    char *sql = malloc(strlen(body) + 32);
    if (sql == NULL) exit(2);
    /* Only the escape case gets the suffix. Its LIMIT makes the statement a text of another
       dialect, so the nesting is met by the translation of escapes and not by the grammar. The
       other cases already are complete statements. */
    sprintf(sql, "%s%s", body, strstr(cases[i].unit, "{fn") ? " FROM t LIMIT 1" : "");
    free(body);
    if (cases[i].refused) {
      CHECK(SQLPrepare(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_ERROR, sql);
      state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
      /* A plain syntax error also gives 42000, so the word nested is what shows that the depth
         limit was reached and that the generated statement was not simply malformed. */
      CHECK(strcmp(state, "42000") == 0 && strstr(message, "nested") != NULL, sql);
    } else {
      /* The printed text is longer than the source because names gain quotes and conditions gain
         brackets and blanks. Each OR a = 1 of the chain, 9 characters with its leading blank,
         grows to about twice that. Four times the length plus a little leaves room; too small a
         buffer would make native_sql fail. */
      size_t size = strlen(sql) * 4 + 64;
      char *native = malloc(size);
      if (native == NULL) exit(2);
      const char *why;
      CHECK(native_sql(sql, native, (SQLINTEGER)size), sql);
      /* The macro evaluates the condition first, so why is already set when it is printed. A
         failure here shows SQLite's message in place of the long generated statement. */
      CHECK(sqlite_accepts(native, &why), why);
      free(native);
    }
    free(sql);
  }
}

int main(void) {
  /* A failure to set up SQLite ends the run with 2 before any ODBC call is made. */
  if (sqlite3_open(":memory:", &lite) != SQLITE_OK) return 2;
  const char *schema =
      "CREATE TABLE t (a INTEGER, b VARCHAR(20), c DOUBLE);"
      "CREATE TABLE u (a INTEGER, d DATE, k INTEGER);"
      "CREATE VIEW v AS SELECT a FROM t;"
      "CREATE TABLE \"odd\"\"name\" (k INTEGER, \"x y\" TEXT, \"select\" TEXT, \"a\"\"b\" INTEGER);"
      "CREATE INDEX i ON t (a);"
      "CREATE TABLE w3 (date DATE, time TIME, timestamp TIMESTAMP);";
  char *error = NULL;
  /* Preparing looks names up, so every table, view, index and column that an accepted row relies
     on must exist in this schema. The reverse holds too: names the rows create, such as n1, w or
     i2, must stay out of it, or SQLite would refuse those rows as duplicates. */
  if (sqlite3_exec(lite, schema, NULL, NULL, &error) != SQLITE_OK) {
    fprintf(stderr, "SQLite schema: %s\n", error);
    return 2;
  }
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  /* The version has to be declared before a connection handle is allocated from the environment;
     the driver manager refuses the allocation otherwise. It also selects the ODBC 3 state codes
     that the tables expect. */
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  /* No user or password is passed, so the data source has to connect without them. Success with
     information is accepted here, unlike in the checks. */
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect\n");
    return 1;
  }
  /* A statement handle can only be allocated on an open connection, so this has to follow
     SQLConnect. */
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  /* The last argument turns on the second printing, which applies to the trees. The texts below
     are passed on and are not checked for it. */
  check_sent(trees, sizeof trees / sizeof trees[0], 1);
  check_sent(texts, sizeof texts / sizeof texts[0], 0);
  check_refused();
  check_evaluator();
  check_depth();
  /* The handles go in the reverse of their creation: the statement before the disconnect, the
     connection handle only once disconnected, and the environment last, since it cannot be freed
     while a connection handle remains. */
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  sqlite3_close(lite);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  /* The count is reduced to 0 or 1 because an exit status keeps only its low eight bits on POSIX
     systems, where 256 failures would otherwise read as success. */
  return failures ? 1 : 0;
}
