"""Tables on the SQLite or the PostgreSQL back end as a pyodbc application uses them.

Run by pyodbc_tables_test.sh, which registers the driver and the data source
qntables (Backend=sqlite) on a database file in a temporary directory, or by
pyodbc_tables_pg_test.sh, which names a private PostgreSQL server in
qntables (Backend=postgresql) and sets QN_TABLES_BACKEND=postgresql. The
script creates a table with a column of every type, inserts rows with
parameters of every type and NULLs, reads them back with their Python types,
counts the rows of updates and deletes, rolls one transaction back and
commits another, asks the catalog, inserts with executemany, moves values
over 1 MiB and texts beyond the BMP both ways, provokes a constraint
violation and calls {fn ...} functions on columns. Every check prints one
FAIL line when it does not hold; the exit status is 1 if any failed.
"""
import datetime
import decimal
import os
import sys

import pyodbc

D = decimal.Decimal
failed = 0


def show(v):
    text = repr(v)
    return text if len(text) <= 100 else f"{text[:80]}... (length {len(v)})"


def check(name, got, want):
    global failed
    if got == want and type(got) is type(want):
        return
    failed += 1
    print(f"FAIL {name}: got {show(got)}, want {show(want)}")


def state_of(cursor, sql, *params):
    """The SQLSTATE a statement fails with, or 'no error'."""
    try:
        cursor.execute(sql, *params)
    except pyodbc.Error as e:
        return e.args[0]
    return "no error"


def rows(cursor, sql, *params):
    return [tuple(r) for r in cursor.execute(sql, *params)]


def connect(autocommit=True):
    cnxn = pyodbc.connect("DSN=qntables", autocommit=autocommit)
    # Texts go in as SQL_C_WCHAR (pyodbc's default, and the only form its
    # fast_executemany writes correctly) and come back as UTF-8.
    cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
    return cnxn


# Where the engines answer differently, each check takes the answer of the
# engine the data source names: PostgreSQL keeps exact numbers as their own
# type (SQLite needs the TEXT word in the declared type to keep the digits),
# pads CHAR(n) values with spaces, indexes its primary keys, enforces the
# length of a VARCHAR and types the results of functions.
PG = os.environ.get("QN_TABLES_BACKEND", "sqlite") == "postgresql"
EXACT = ("NUMERIC(10,2)", "DECIMAL(12,4)") if PG else ("NUMERIC TEXT(10,2)", "DECIMAL TEXT(12,4)")


def char4(text):
    """A CHAR(4) value as the engine hands it back."""
    return text.ljust(4) if PG and text is not None else text


COLUMNS = ("id", "i", "g", "d", "n", "m", "c", "v", "dt", "tm", "ts", "vb", "bl", "f")
DDL = ("CREATE TABLE items (id INTEGER PRIMARY KEY, i INTEGER, g BIGINT, d DOUBLE, "
       f"n {EXACT[0]}, m {EXACT[1]}, c CHAR(4), v VARCHAR(40) NOT NULL, "
       "dt DATE, tm TIME, ts TIMESTAMP, vb VARBINARY(16), bl BLOB, f BOOLEAN)")
INDEX = "CREATE UNIQUE INDEX items_v ON items (v)"
ROWS = (
    (1, 42, 9000000000, 2.5, D("12.30"), D("-0.0001"), "abcd", "plain",
     datetime.date(2024, 2, 29), datetime.time(23, 59, 58),
     datetime.datetime(2001, 2, 3, 4, 5, 6, 123456), b"\x00\x01\xff", b"blob\x00", True),
    (2, -2147483648, -9223372036854775808, -1e300, D("-99999999.99"), D("12345678.1234"),
     char4("\u00e9\u00e8"), "caf\u00e9 \u65e5\u672c \U0001f600", datetime.date(1, 1, 1),
     datetime.time(0, 0, 0), datetime.datetime(9999, 12, 31, 23, 59, 59), b"", b"", False),
    (3, None, None, None, None, None, None, "nulls", None, None, None, None, None, None),
)
INSERT = f"INSERT INTO items ({', '.join(COLUMNS)}) VALUES ({', '.join('?' * len(COLUMNS))})"
SELECT = f"SELECT {', '.join(COLUMNS)} FROM items WHERE id = ?"
LONG_TEXT = "\u00e9\u65e5\U0001f600x" * ((1 << 20) // 10 + 1)   # 10 UTF-8 octets each: over 1 MiB
LONG_BLOB = bytes(range(256)) * 4097                             # over 1 MiB

if len(sys.argv) != 1:
    sys.exit("usage: pyodbc_tables_test.py")

cnxn = connect()
cur = cnxn.cursor()
for sql in (DDL, INDEX):
    cur.execute(sql)

# Parameters of every type, NULLs among them, and the values read back with
# the Python types pyodbc makes of the described SQL types.
for row in ROWS:
    cur.execute(INSERT, *row)
    check(f"insert {row[0]}: rowcount", cur.rowcount, 1)
for row in ROWS:
    got = cur.execute(SELECT, row[0]).fetchone()
    for name, value, want in zip(COLUMNS, got, row):
        check(f"row {row[0]}.{name}", value, want)
cur.execute(SELECT, 1)
check("description", [(d[0], d[1]) for d in cur.description],
      [("id", int), ("i", int), ("g", int), ("d", float), ("n", D), ("m", D), ("c", str),
       ("v", str), ("dt", datetime.date), ("tm", datetime.time), ("ts", datetime.datetime),
       ("vb", bytearray), ("bl", bytearray), ("f", bool)])
check("description of n: size, scale", cur.description[4][4:6], (10, 2))
cur.fetchall()

# Row counts of updates and deletes.
for name, sql, params, want in (
        ("update two", "UPDATE items SET i = i + 1 WHERE i IS NOT NULL", (), 2),
        ("update none", "UPDATE items SET i = 0 WHERE id = ?", (99,), 0),
        ("delete none", "DELETE FROM items WHERE v = ?", ("missing",), 0)):
    cur.execute(sql, *params)
    check(f"rowcount {name}", cur.rowcount, want)
check("after update", rows(cur, "SELECT i FROM items ORDER BY id"), [(43,), (-2147483647,), (None,)])

# executemany: one execution for each row, and (fast_executemany) one array
# of parameters. The fast form binds by what SQLDescribeParam answers: the
# column each marker of a VALUES row stands for (NUMERIC(10,2) for n, so a
# Decimal goes in with its scale), a text for text columns.
many = [(10 + k, f"many {k}", D(f"{k}.25")) for k in range(5)]
for fast, rowset in ((False, many), (True, many)):
    cur.execute("DELETE FROM items WHERE id >= 10")
    cur.fast_executemany = fast
    cur.executemany("INSERT INTO items (id, v, n) VALUES (?, ?, ?)", rowset)
    check(f"executemany fast={fast}",
          rows(cur, "SELECT id, v, n FROM items WHERE id >= 10 ORDER BY id"),
          [r[:2] + (D(r[2]).quantize(D("0.01")),) for r in rowset])
cur.fast_executemany = False
cur.execute("DELETE FROM items WHERE id >= 10")
check("delete many: rowcount", cur.rowcount, 5)

# Transactions with autocommit off: one rolled back, one committed, each seen
# from a second connection.
tx = connect(autocommit=False)
other = connect().cursor()
txc = tx.cursor()
txc.execute("INSERT INTO items (id, v) VALUES (?, ?)", 20, "rolled back")
txc.execute("DELETE FROM items WHERE id = 1")
check("inside the transaction", txc.execute("SELECT COUNT(*) FROM items").fetchval(), 3)
tx.rollback()
check("after rollback", rows(other, "SELECT id FROM items ORDER BY id"), [(1,), (2,), (3,)])
txc.execute("INSERT INTO items (id, v) VALUES (?, ?)", 21, "committed")
tx.commit()
# Every row fetched, so the reader's statement holds no lock on the file.
check("after commit", rows(other, "SELECT v FROM items WHERE id = 21"), [("committed",)])
txc.execute("DELETE FROM items WHERE id = 21")
tx.commit()
tx.close()

# The catalog as pyodbc exposes it.
check("tables", [(r.table_name, r.table_type) for r in cur.tables(table="items")],
      [("items", "TABLE")])
check("tables of type VIEW", [tuple(r) for r in cur.tables(table="items", tableType="VIEW")], [])
# DECIMAL_DIGITS: NULL where not applicable (doubles, dates, texts), the
# fraction digits of times and timestamps.
cols = [(r.column_name, r.data_type, r.type_name, r.column_size, r.decimal_digits, r.nullable,
         r.ordinal_position) for r in cur.columns(table="items")]
check("columns: names", [c[0] for c in cols], list(COLUMNS))
for got, want in zip(cols, [
    ("id", pyodbc.SQL_INTEGER, "int4", 10, 0, 0, 1),
    ("i", pyodbc.SQL_INTEGER, "int4", 10, 0, 1, 2),
    ("g", pyodbc.SQL_BIGINT, "int8", 19, 0, 1, 3),
    ("d", pyodbc.SQL_DOUBLE, "float8", 15, None, 1, 4),
    ("n", pyodbc.SQL_NUMERIC, "numeric", 10, 2, 1, 5),
    ("m", pyodbc.SQL_NUMERIC, "numeric", 12, 4, 1, 6),
    ("c", pyodbc.SQL_CHAR, "bpchar", 4, None, 1, 7),
    ("v", pyodbc.SQL_VARCHAR, "varchar", 40, None, 0, 8),
    ("dt", pyodbc.SQL_TYPE_DATE, "date", 10, None, 1, 9),
    ("tm", pyodbc.SQL_TYPE_TIME, "time", 8, 0, 1, 10),
    ("ts", pyodbc.SQL_TYPE_TIMESTAMP, "timestamp", 26, 6, 1, 11),
    ("vb", pyodbc.SQL_LONGVARBINARY, "bytea", 1073741823, None, 1, 12),
    ("bl", pyodbc.SQL_LONGVARBINARY, "bytea", 1073741823, None, 1, 13),
    ("f", pyodbc.SQL_BIT, "bool", 1, 0, 1, 14)] if PG else [
    ("id", pyodbc.SQL_INTEGER, "INTEGER", 10, 0, 0, 1),
    ("i", pyodbc.SQL_INTEGER, "INTEGER", 10, 0, 1, 2),
    ("g", pyodbc.SQL_BIGINT, "BIGINT", 19, 0, 1, 3),
    ("d", pyodbc.SQL_DOUBLE, "DOUBLE", 15, None, 1, 4),
    ("n", pyodbc.SQL_NUMERIC, "NUMERIC(10,2)", 10, 2, 1, 5),
    ("m", pyodbc.SQL_DECIMAL, "DECIMAL(12,4)", 12, 4, 1, 6),
    ("c", pyodbc.SQL_CHAR, "CHAR(4)", 4, None, 1, 7),
    ("v", pyodbc.SQL_VARCHAR, "VARCHAR(40)", 40, None, 0, 8),
    ("dt", pyodbc.SQL_TYPE_DATE, "DATE", 10, None, 1, 9),
    ("tm", pyodbc.SQL_TYPE_TIME, "TIME", 8, 0, 1, 10),
    ("ts", pyodbc.SQL_TYPE_TIMESTAMP, "TIMESTAMP", 29, 9, 1, 11),
    ("vb", pyodbc.SQL_VARBINARY, "VARBINARY(16)", 16, None, 1, 12),
    ("bl", pyodbc.SQL_LONGVARBINARY, "BLOB", 2147483647, None, 1, 13),
    ("f", pyodbc.SQL_BIT, "BOOLEAN", 1, 0, 1, 14)]):
    check(f"columns: {want[0]}", got, want)
check("primary keys", [(r.column_name, r.key_seq) for r in cur.primaryKeys("items")], [("id", 1)])
# SQL_TABLE_STAT, then SQL_INDEX_OTHER rows (PostgreSQL indexes its primary keys).
check("statistics", [(r.non_unique, r.index_name, r.type, r.ordinal_position, r.column_name)
                     for r in cur.statistics("items")],
      [(None, None, 0, None, None)] + ([(0, "items_pkey", 3, 1, "id")] if PG else [])
      + [(0, "items_v", 3, 1, "v")])

# Values over 1 MiB, and texts beyond ASCII, both ways. PostgreSQL holds a
# VARCHAR(40) to its length: the long text goes into a TEXT column there.
long_table = "items"
if PG:
    cur.execute("CREATE TABLE docs (id INTEGER PRIMARY KEY, v TEXT, c CHAR(4), bl BLOB)")
    long_table = "docs"
cur.execute(f"INSERT INTO {long_table} (id, v, c, bl) VALUES (?, ?, ?, ?)", 30, LONG_TEXT,
            "\U0001f600", LONG_BLOB)
got = cur.execute(f"SELECT v, c, bl FROM {long_table} WHERE id = 30").fetchone()
check("long text back", got[0], LONG_TEXT)
check("character outside the BMP", got[1], char4("\U0001f600"))
check("long blob back", bytes(got[2]), LONG_BLOB)
check("long text as a parameter", cur.execute(f"SELECT id FROM {long_table} WHERE v = ?",
                                              LONG_TEXT).fetchval(), 30)
check("text beyond the BMP as a parameter",
      cur.execute("SELECT id FROM items WHERE v = ?", ROWS[1][7]).fetchval(), 2)
cur.execute(f"DELETE FROM {long_table} WHERE id = 30")

# A constraint violation: the primary key and the unique index. SQLite's
# errors map to ODBC's 23000; PostgreSQL's own SQLSTATE is kept.
for name, params, pg_state in (("primary key", (1, "again"), "23505"),
                               ("unique index", (40, "plain"), "23505"),
                               ("not null", (41, None), "23502")):
    check(f"violation {name}",
          state_of(cur, "INSERT INTO items (id, v) VALUES (?, ?)", *params),
          pg_state if PG else "23000")

# Scalar functions on columns, through the escapes. On SQLite a function's
# result has no declared type, so it comes back by SQLite's storage class: a
# datetime as its ISO text; PostgreSQL types it (the datetime is a
# timestamp). ROUND gives a double and SIGN an integer on both, as the
# library's functions do.
for expr, want in (
        ("{fn UCASE(v)}", "PLAIN"),
        ("{fn LENGTH(v)}", 5),
        ("{fn CONCAT(v, c)}", "plainabcd"),
        ("{fn SUBSTRING(v, 2, 3)}", "lai"),
        ("{fn ABS(i)}", 43),
        ("{fn MOD(i, 5)}", 3),
        ("{fn SIGN(g)}", 1),
        ("{fn MOD(g, 7)}", 5),
        ("{fn ROUND(n, 1)}", 12.3),
        ("{fn YEAR(dt)}", 2024),
        ("{fn DAYOFMONTH(dt)}", 29),
        ("{fn HOUR(tm)}", 23),
        ("{fn TIMESTAMPADD(SQL_TSI_DAY, 1, dt)}",
         datetime.datetime(2024, 3, 1) if PG else "2024-03-01 00:00:00"),
        ("{fn IFNULL(i, -1)}", 43)):
    got = state_of(cur, f"SELECT {expr} FROM items WHERE id = 1")
    check(f"{expr}", cur.fetchval() if got == "no error" else got, want)

# A table whose DDL goes through the parser and the printer: long texts,
# long binaries and truth values are written as the types they come back as.
cur.execute("CREATE TABLE printed (id INTEGER, bl BLOB, tx TEXT, lv LONG VARCHAR, bo BOOLEAN)")
long_text = "x\u00e9" * 40000
cur.execute("INSERT INTO printed VALUES (?, ?, ?, ?, ?)", 1, b"ab", long_text, "lv", True)
check("printed DDL: values", tuple(rows(cur, "SELECT bl, tx, lv, bo FROM printed")[0]),
      (b"ab", long_text, "lv", True))
check("printed DDL: catalog types",
      [(c.column_name, c.data_type) for c in cur.columns(table="printed")],
      [("id", pyodbc.SQL_INTEGER), ("bl", pyodbc.SQL_LONGVARBINARY),
       ("tx", pyodbc.SQL_LONGVARCHAR), ("lv", pyodbc.SQL_LONGVARCHAR), ("bo", pyodbc.SQL_BIT)])

# Outer joins: every kind SQLGetInfo promises runs, nested ones too.
SQL_OJ_CAPABILITIES = 115
OJ_LEFT, OJ_RIGHT, OJ_FULL, OJ_NESTED = 0x1, 0x2, 0x4, 0x8
caps = cnxn.getinfo(SQL_OJ_CAPABILITIES)
check("SQL_OJ_CAPABILITIES: left and nested", caps & (OJ_LEFT | OJ_NESTED), OJ_LEFT | OJ_NESTED)
cur.execute("CREATE TABLE oja (id INTEGER)")
cur.execute("CREATE TABLE ojb (id INTEGER)")
cur.executemany("INSERT INTO oja VALUES (?)", [(1,), (2,)])
cur.executemany("INSERT INTO ojb VALUES (?)", [(2,), (3,)])
# NULLs sort first on SQLite and last on PostgreSQL.
joins = (("LEFT", OJ_LEFT, [(1, None), (2, 2)]),
         ("RIGHT", OJ_RIGHT, [(2, 2), (None, 3)] if PG else [(None, 3), (2, 2)]),
         ("FULL", OJ_FULL, [(1, None), (2, 2), (None, 3)] if PG else [(None, 3), (1, None), (2, 2)]))
for kind, bit, want in joins:
    if caps & bit:
        got = rows(cur, f"SELECT oja.id, ojb.id FROM {{oj oja {kind} OUTER JOIN ojb"
                        " ON oja.id = ojb.id} ORDER BY oja.id, ojb.id")
        check(f"{{oj {kind} OUTER JOIN}}", [tuple(r) for r in got], want)
got = rows(cur, "SELECT oja.id, ojb.id, c.id FROM {oj oja LEFT OUTER JOIN ojb ON oja.id = ojb.id"
                " LEFT OUTER JOIN oja c ON ojb.id > c.id} ORDER BY oja.id")
check("nested {oj}", [tuple(r) for r in got], [(1, None, None), (2, 2, 1)])

# SQLGetInfo names the engine, in ODBC's version form, and its word for a
# schema (SQLite has none).
check("SQL_DBMS_NAME", cnxn.getinfo(pyodbc.SQL_DBMS_NAME), "PostgreSQL" if PG else "SQLite")
version = cnxn.getinfo(pyodbc.SQL_DBMS_VER)
check("SQL_DBMS_VER form", (len(version), version[2], version[5]), (10, ".", "."))
check("SQL_SCHEMA_TERM", cnxn.getinfo(pyodbc.SQL_SCHEMA_TERM), "schema" if PG else "")

# Literals in conditions, VALUES rows and SET clauses travel as bound values
# and the compiled statement is kept for the next text that differs only in
# them: each must still mean what it meant in the text, next to markers of
# the application's own, whatever order they come in.
cur.execute("CREATE TABLE lit (id INTEGER PRIMARY KEY, s VARCHAR(20), tx TEXT, k INTEGER)")
cur.execute("INSERT INTO lit VALUES (1, 'one', '5', 10)")
cur.execute("INSERT INTO lit (id, s, tx, k) VALUES (2, 'it''s', '07', ?)", 20)
cur.execute("INSERT INTO lit VALUES (?, 'three', ?, 30)", 3, "x")
for name, sql, params, want in (
        ("first key", "SELECT s FROM lit WHERE id = 1", (), [("one",)]),
        ("next key, same text otherwise", "SELECT s FROM lit WHERE id = 2", (), [("it's",)]),
        ("marker before literal", "SELECT id FROM lit WHERE id = ? AND s = 'three'", (3,), [(3,)]),
        ("literal before marker", "SELECT id FROM lit WHERE s = 'three' AND id = ?", (3,), [(3,)]),
        ("no match", "SELECT id FROM lit WHERE s = 'three' AND id = ?", (2,), []),
        # (PostgreSQL has no text = integer, for a literal or a value)
        ("text column, integer literal",
         "SELECT id FROM lit WHERE tx = '5'" if PG else "SELECT id FROM lit WHERE tx = 5", (),
         [(1,)]),
        ("integer column, text literal", "SELECT id FROM lit WHERE k = '20'", (), [(2,)]),
        ("text keeps its zero", "SELECT id FROM lit WHERE tx = '07'", (), [(2,)]),
        ("IN list", "SELECT id FROM lit WHERE id IN (1, 3) ORDER BY id", (), [(1,), (3,)]),
        ("arithmetic", "SELECT id FROM lit WHERE k = 2 * 5 + 0", (), [(1,)]),
        ("ORDER BY position", "SELECT s, id FROM lit WHERE id < 3 ORDER BY 2 DESC", (),
         [("it's", 2), ("one", 1)]),
        ("GROUP BY and HAVING", "SELECT k / 10, COUNT(*) FROM lit GROUP BY k / 10 HAVING "
         "COUNT(*) > 0 ORDER BY 1", (), [(1, 1), (2, 1), (3, 1)])):
    check(f"literal: {name}", rows(cur, sql, *params), want)
cur.execute("SELECT 7, 'seven', id FROM lit WHERE id = 1")
# (each engine names an expression column its own way)
check("literal: select-list names", [c[0] for c in cur.description],
      ["?column?", "?column?", "id"] if PG else ["7", "'seven'", "id"])
check("literal: select-list row", tuple(cur.fetchone()), (7, "seven", 1))
cur.execute("UPDATE lit SET s = 'uno', k = k + 1 WHERE id = 1")
check("literal: UPDATE rowcount", cur.rowcount, 1)
check("literal: UPDATE values", rows(cur, "SELECT s, k FROM lit WHERE id = 1"), [("uno", 11)])
# The kept statement follows the table when its shape changes.
check("cache: before ALTER", len(rows(cur, "SELECT * FROM lit WHERE id = 1")[0]), 4)
cur.execute("ALTER TABLE lit ADD COLUMN extra INTEGER")
check("cache: after ALTER", rows(cur, "SELECT * FROM lit WHERE id = 1"),
      [(1, "uno", "5", 11, None)])
cur.execute("DROP TABLE lit")
check("cache: table dropped", state_of(cur, "SELECT * FROM lit WHERE id = 1"),
      "42P01" if PG else "42S02")

# A function the engine has no expression for, called on literals and
# markers: the driver computes it at each execution and sends the result,
# the same as the library gives (the evaluator, Backend=none, computes it
# with the same values); on a column it is refused before anything is sent.
if PG:
    evaluator = pyodbc.connect("DRIVER={QnODBC};Backend=none", autocommit=True).cursor()
    cur.execute("CREATE TABLE names (v VARCHAR(20))")
    cur.execute("INSERT INTO names VALUES ('Robert'), ('Tymczak')")
    for sql, params in (("SELECT {fn SOUNDEX(?)}", ("Tymczak",)),
                        ("SELECT {fn DIFFERENCE('Robert', ?)}, ?", ("Rupert", 5)),
                        ("SELECT {fn RAND(?)}", (7,))):
        check(f"computed: {sql}", rows(cur, sql, *params), rows(evaluator, sql, *params))
    for soundex in ("R163", "T522"):
        check(f"computed in a condition: {soundex}",
              rows(cur, "SELECT v FROM names WHERE {fn SOUNDEX(?)} = ? ORDER BY v", "Robert",
                   soundex),
              [("Robert",), ("Tymczak",)] if soundex == "R163" else [])
    check("computed: refused on a column",
          state_of(cur, "SELECT {fn SOUNDEX(v)} FROM names"), "0A000")
    evaluator.connection.close()

cnxn.close()
sys.exit(1 if failed else 0)
