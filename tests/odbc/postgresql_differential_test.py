"""The PostgreSQL back end beside a peer PostgreSQL ODBC driver, both driven by pyodbc.

Run by postgresql_differential_test.sh inside pg_server.sh, which starts a
private server and names it in QN_PG_HOST, QN_PG_PORT, QN_PG_DB and
QN_PG_USER; the script registers nothing itself: the .sh names the driver
QnODBC and the peer (Debian package odbc-postgresql) PgPeer in odbcinst.ini.
The same scenario runs on each, one after the other, on the same database: it
creates a table with a column of every common type and two indexes, inserts
rows with parameters of every type (NULLs, texts beyond the BMP, a text and a
binary value over 1 MiB among them), reads what the server stored with psql,
reads every value back through the driver, describes the result, counts the
rows of updates and deletes, rolls a transaction back, asks the catalog and
provokes errors. Every observation has a key; the keys whose values differ
between the two drivers must be exactly the accepted differences listed in
docs/driver-postgresql-differences.md ("Differences from the peer driver"),
each with its reason, plus the faults reported below: a new difference fails
the test, and so does a listed one that no longer differs. A driver that
cannot connect fails the test too: there is nothing to compare.

Usage: postgresql_differential_test.py DOC_FILE
"""
import datetime
import decimal
import hashlib
import json
import os
import re
import subprocess
import sys

import pyodbc

DRIVERS = ("driver", "peer")
HEADING = "## Differences from the peer driver"

# Differences whose driver side is wrong: reported for fixing, not accepted.
# When a fix lands, the key either stops differing (the test then fails until
# its entry goes) or differs for the peer's sake alone (its entry then moves to
# the list in the doc, with that reason).
REPORTED_FAULTS = {}

# What both drivers must answer, beyond answering alike.
EXPECTED = {
    "rowcount.update none": 0,
    "rowcount.delete one": 1,
    "rowcount.insert one": 1,
    "transaction.inside": [20],
    "transaction.after": [1],
    "parameter.text beyond the BMP": [6],
    "parameter.long text": [5],
    "parameter.long binary": [5],
    "error.no such table": "42",
    "error.syntax error": "42",
    "error.primary key": "23",
    "error.not null": "23",
    "error.unique index": "23",
    "error.division by zero": "22",
    "error.too long for the column": "22",
}

COLUMNS = ("id", "sm", "i", "g", "r", "d", "n", "f", "c", "v", "tx", "dt", "tm", "ts", "bl")
DDL = ("CREATE TABLE t (id INTEGER PRIMARY KEY, sm SMALLINT, i INTEGER, g BIGINT, r REAL, "
       "d DOUBLE PRECISION, n NUMERIC(10,2), f BOOLEAN, c CHAR(4), v VARCHAR(40) NOT NULL, "
       "tx TEXT, dt DATE, tm TIME, ts TIMESTAMP, bl BYTEA)",
       "CREATE INDEX t_i ON t (i, d DESC)",
       "CREATE UNIQUE INDEX t_v ON t (v)")
D = decimal.Decimal
LONG_TEXT = "é日本😀" * ((1 << 20) // 12 + 1)    # 12 octets of UTF-8 each: over 1 MiB
LONG_BLOB = bytes(range(256)) * 4097              # over 1 MiB
WIDE = "caf\u00e9 \u65e5\u672c \U0001f600 \U00010348"
ROWS = (
    (1, 7, 42, 9000000000, 1.5, 2.5, D("12.30"), True, "abcd", "plain", "some text",
     datetime.date(2024, 2, 29), datetime.time(23, 59, 58),
     datetime.datetime(2001, 2, 3, 4, 5, 6, 123456), b"\x00\x01\xff"),
    (2, -32768, -2147483648, -9223372036854775808, -3.25, -1e300, D("-99999999.99"), False,
     "", "", "", datetime.date(1, 1, 1), datetime.time(0, 0, 0),
     datetime.datetime(2001, 2, 3, 4, 5, 6), b""),
    (3, 32767, 2147483647, 9223372036854775807, 0.5, 0.1, D("0"), None, "x", "x",
     "a 'quoted' \\ text", datetime.date(9999, 12, 31), datetime.time(12, 0, 1),
     datetime.datetime(9999, 12, 31, 23, 59, 59, 999999), bytes(range(256))),
    (4, None, None, None, None, None, None, None, None, "all null", None, None, None, None,
     None),
    (5, 1, 1, 1, 1.0, 1.0, D("0.01"), True, "long", "long", LONG_TEXT,
     datetime.date(2000, 1, 1), datetime.time(1, 2, 3), datetime.datetime(2000, 1, 1),
     LONG_BLOB),
    (6, 2, 2, 2, 2.0, 2.0, D("1.00"), False, "\U0001f600", WIDE, WIDE + "\u0301",
     datetime.date(2000, 1, 2), datetime.time(4, 5, 6), datetime.datetime(2000, 1, 2, 3, 4, 5),
     "\u00e9".encode()),
)
INSERT = f"INSERT INTO t ({', '.join(COLUMNS)}) VALUES ({', '.join('?' * len(COLUMNS))})"
ROWCOUNTS = (
    ("update all", "UPDATE t SET i = i + 1 WHERE i IS NOT NULL AND i < 1000000", ()),
    ("update none", "UPDATE t SET i = 0 WHERE id = ?", (99,)),
    ("delete one", "DELETE FROM t WHERE id = ?", (4,)),
    ("insert one", "INSERT INTO t (id, v) VALUES (?, ?)", (10, "ten")),
    ("select", "SELECT * FROM t", ()),
)
# Run after ROWCOUNTS, whose insert gives the unique index its "ten".
ERRORS = (
    ("no such table", "SELECT * FROM nosuch", ()),
    ("syntax error", "SELEC 1", ()),
    ("primary key", "INSERT INTO t (id, v) VALUES (?, ?)", (1, "again")),
    ("not null", "INSERT INTO t (id, v) VALUES (?, ?)", (11, None)),
    ("unique index", "INSERT INTO t (id, v) VALUES (?, ?)", (12, "ten")),
    ("division by zero", "SELECT 1 / (i - i) FROM t WHERE id = ?", (1,)),
    ("too long for the column", "INSERT INTO t (id, v) VALUES (?, ?)", (13, "y" * 41)),
)


def connection_string(who):
    server = (f"Port={os.environ['QN_PG_PORT']};Database={os.environ['QN_PG_DB']};"
              f"UID={os.environ['QN_PG_USER']};PWD=;SSLMode=disable")
    if who == "driver":
        return f"DRIVER={{QnODBC}};Backend=postgresql;Server={os.environ['QN_PG_HOST']};{server}"
    return f"DRIVER={{PgPeer}};Servername={os.environ['QN_PG_HOST']};{server}"


def show(value):
    """A comparable form of a value: its Python type and the value (long ones digested)."""
    if isinstance(value, (str, bytes, bytearray)) and len(value) > 64:
        data = value.encode() if isinstance(value, str) else bytes(value)
        return (type(value).__name__, len(value), hashlib.sha256(data).hexdigest()[:16])
    return (type(value).__name__, value)


def sqlstate(error):
    return error.args[0] if error.args else "?"


def stored():
    """Every column of t as the server holds it, by psql: the text of each value, long ones as
    their length and digest."""
    exprs = ", ".join(
        f"CASE WHEN {c} IS NULL THEN NULL WHEN octet_length({c}::text) > 64 THEN "
        f"'length ' || octet_length({c}::text) || ' md5 ' || md5({c}::text) ELSE {c}::text END"
        for c in COLUMNS)
    sql = f"SELECT coalesce(json_agg(json_build_array({exprs}) ORDER BY id), '[]') FROM t"
    out = subprocess.run(
        ["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", os.environ["QN_PG_HOST"],
         "-p", os.environ["QN_PG_PORT"], "-U", os.environ["QN_PG_USER"], "-d",
         os.environ["QN_PG_DB"], "-c", sql],
        check=True, capture_output=True, text=True, env={**os.environ, "LD_PRELOAD": ""})
    return json.loads(out.stdout)


# The number of result columns ODBC defines for each catalog call; a driver
# may add its own after them (the .fields observation shows them), and only
# ODBC's are compared value by value.
ODBC_FIELDS = {"tables": 5, "tables_all": 5, "columns": 18, "primaryKeys": 6, "statistics": 13,
               "statistics_unique": 13}


def catalog(obs, name, cursor, key_fields):
    """Records a catalog result: the rows present (by key_fields) and the fields, then each
    of ODBC's fields row by row (compared over the rows both drivers return, see
    common_rows)."""
    fields = [d[0].lower() for d in cursor.description]
    rows = {}
    for row in cursor.fetchall():
        rec = dict(zip(fields, row))
        rows[tuple(str(rec.get(f)) for f in key_fields)] = rec
    keys = sorted(rows)
    obs[name + ".rows"] = keys
    obs[name + ".fields"] = fields
    for f in fields[:ODBC_FIELDS[name]]:
        obs[f"{name}.{f}"] = {k: show(rows[k][f]) for k in keys}


def observe(who):
    obs = {}
    cnxn = pyodbc.connect(connection_string(who), autocommit=True)
    cur = cnxn.cursor()
    cur.execute("DROP TABLE IF EXISTS t")
    for sql in DDL:
        cur.execute(sql)
    for row in ROWS:
        cur.execute(INSERT, *row)

    # What each driver wrote, as the server holds it.
    held = stored()
    for k, c in enumerate(COLUMNS):
        obs[f"stored.{c}"] = [r[k] for r in held]

    # Read back value by value, so that one value a driver cannot read hides no other.
    for c in COLUMNS:
        values = []
        for row in ROWS:
            try:
                got = cur.execute(f"SELECT {c} FROM t WHERE id = ?", row[0]).fetchone()
                values.append(show(got[0]))
            except pyodbc.Error as e:
                values.append(("error", sqlstate(e)))
        obs[f"select.{c}"] = values

    cur.execute("SELECT * FROM t WHERE id = 1")
    desc = cur.description
    cur.fetchall()
    for k, f in ((1, "type_code"), (3, "size"), (4, "precision"), (5, "scale"), (6, "null_ok")):
        obs[f"description.{f}"] = [(d[0], d[k].__name__ if k == 1 else d[k]) for d in desc]

    # Parameters that must find their rows: texts beyond the BMP, values over 1 MiB.
    for label, sql, value in (
            ("text beyond the BMP", "SELECT id FROM t WHERE v = ?", WIDE),
            ("long text", "SELECT id FROM t WHERE tx = ?", LONG_TEXT),
            ("long binary", "SELECT id FROM t WHERE bl = ?", LONG_BLOB)):
        try:
            obs[f"parameter.{label}"] = [r[0] for r in cur.execute(sql, value).fetchall()]
        except pyodbc.Error as e:
            obs[f"parameter.{label}"] = ("error", sqlstate(e))

    for label, sql, params in ROWCOUNTS:
        obs[f"rowcount.{label}"] = cur.execute(sql, *params).rowcount

    for label, sql, params in ERRORS:
        try:
            cur.execute(sql, *params)
            cur.fetchall() if cur.description else None
            obs[f"error.{label}"] = "no error"
        except pyodbc.Error as e:
            obs[f"error.{label}"] = sqlstate(e)[:2]

    catalog(obs, "tables", cur.tables(table="t"), ("table_name",))
    catalog(obs, "tables_all", cur.tables(tableType="TABLE"), ("table_name",))
    catalog(obs, "columns", cur.columns(table="t"), ("ordinal_position",))
    catalog(obs, "primaryKeys", cur.primaryKeys("t"), ("column_name",))
    catalog(obs, "statistics", cur.statistics("t"), ("index_name", "ordinal_position"))
    catalog(obs, "statistics_unique", cur.statistics("t", unique=True),
            ("index_name", "ordinal_position"))

    cnxn.autocommit = False
    ids = "SELECT id FROM t WHERE id IN (1, 20) ORDER BY id"
    cur.execute("INSERT INTO t (id, v) VALUES (?, ?)", 20, "twenty")
    cur.execute("DELETE FROM t WHERE id = ?", 1)
    obs["transaction.inside"] = [r[0] for r in cur.execute(ids).fetchall()]
    cnxn.rollback()
    obs["transaction.after"] = [r[0] for r in cur.execute(ids).fetchall()]
    cnxn.close()
    return obs


def documented(doc):
    """The keys listed under the heading: each bullet names one or more keys in backquotes
    before its first colon (- `key`, `key`: reason)."""
    text = open(doc, encoding="utf-8").read()
    if HEADING not in text:
        raise SystemExit(f"FAIL {doc} has no section {HEADING!r}")
    section = text.split(HEADING, 1)[1].split("\n## ", 1)[0]
    bullets = re.findall(r"^- (`.*?)(?=^- |^\S|\Z)", section, re.M | re.S)
    return [k for b in bullets for k in re.findall(r"`([^`]+)`", b.split("`: ", 1)[0] + "`")]


def common_rows(a, b):
    """A catalog field holds a value per row: keep the rows both drivers return (which
    rows each returns is the .rows observation)."""
    if isinstance(a, dict) and isinstance(b, dict):
        both = sorted(a.keys() & b.keys())
        return [(k, a[k]) for k in both], [(k, b[k]) for k in both]
    return a, b


def main(doc):
    listed = documented(doc)
    for who in DRIVERS:
        try:
            pyodbc.connect(connection_string(who), autocommit=True).close()
        except pyodbc.Error as e:
            print(f"FAIL the {who} cannot connect to the server, so nothing can be compared:\n"
                  f"  {connection_string(who)}\n  {e}")
            return 1
    seen = {who: observe(who) for who in DRIVERS}
    a, b = (seen[who] for who in DRIVERS)
    if a.keys() != b.keys():
        print("FAIL observations differ in their keys:", sorted(a.keys() ^ b.keys()))
        return 1
    for k in a:
        a[k], b[k] = common_rows(a[k], b[k])
    differ = {k for k in a if a[k] != b[k]}
    failures = []
    if len(set(listed)) != len(listed):
        twice = sorted({k for k in listed if listed.count(k) > 1})
        failures.append("listed twice: " + ", ".join(twice))
    both = set(listed) & set(REPORTED_FAULTS)
    if both:
        failures.append("both accepted and reported as a fault: " + ", ".join(sorted(both)))
    expected = set(listed) | set(REPORTED_FAULTS)
    for k in sorted(differ - expected):
        failures.append(f"unlisted difference {k}:\n  {DRIVERS[0]}: {a[k]!r}\n"
                        f"  {DRIVERS[1]}: {b[k]!r}")
    for k in sorted(expected - differ):
        failures.append(f"listed difference {k} no longer differs (or is no key): {a.get(k)!r}")
    for k, want in EXPECTED.items():
        for who in DRIVERS:
            if seen[who].get(k) != want:
                failures.append(f"{k} on the {who}: {seen[who].get(k)!r}, not {want!r}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(a)} observations, {len(differ)} differences, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: postgresql_differential_test.py DOC_FILE")
    sys.exit(main(sys.argv[1]))
