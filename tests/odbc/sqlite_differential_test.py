"""The SQLite back end beside a peer SQLite ODBC driver, both driven by pyodbc.

Run by sqlite_differential_test.sh, which registers the Quarnel driver (data
source qnsqlite, Backend=sqlite) and the peer (data source peer) on one
database file. The same scenario runs on each: it creates the tables, inserts
rows with parameters of every type, reads them back, describes them, counts
the rows of updates and deletes, rolls a transaction back, asks the catalog
and provokes errors. Every observation has a key; the keys whose values differ
between the two drivers must be exactly the accepted differences listed in
docs/driver-sqlite.md ("Differences from other SQLite drivers") plus the
faults reported below, so a new difference fails and so does a listed one
that no longer differs.

Usage: sqlite_differential_test.py DATABASE_FILE DOC_FILE
"""
import contextlib
import datetime
import decimal
import hashlib
import re
import sqlite3
import sys

import pyodbc

DRIVERS = ("qnsqlite", "peer")
HEADING = "## Differences from other SQLite drivers"

# Differences whose Quarnel side is wrong: reported for fixing, not accepted.
# When a fix lands, the key either stops differing (the test then fails until
# its entry goes) or differs for the peer's sake alone (its entry then moves to
# the list in docs/driver-sqlite.md, with that reason).
REPORTED_FAULTS = {}

# What both drivers must answer, beyond answering alike.
EXPECTED = {
    "rowcount.update none": 0,
    "rowcount.delete one": 1,
    "rowcount.insert one": 1,
    "transaction.inside": [20],
    "transaction.after": [1],
}

COLUMNS = ("id", "i", "d", "v", "n", "dt", "ts", "b")
DDL = ("CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, d DOUBLE, v VARCHAR(20) NOT NULL, "
       "n NUMERIC TEXT(10,2), dt DATE, ts TIMESTAMP, b BLOB)",
       "CREATE INDEX t_i ON t (i, d DESC)",
       "CREATE UNIQUE INDEX t_v ON t (v)")
D = decimal.Decimal
LONG_TEXT = "é日本😀" * ((1 << 20) // 12)        # 12 octets of UTF-8 each: about 1 MiB
LONG_BLOB = bytes(range(256)) * 4096              # 1 MiB
ROWS = (
    (1, 42, 2.5, "é 日本 😀", D("12.30"), datetime.date(2024, 2, 29),
     datetime.datetime(2001, 2, 3, 4, 5, 6, 123000), b"\x00\x01\xff"),
    (2, -2147483648, -1e300, "", D("-99999999.99"), datetime.date(1, 1, 1),
     datetime.datetime(2001, 2, 3, 4, 5, 6), b""),
    (3, 9000000000, 0.1, "x", D("0"), datetime.date(9999, 12, 31),
     datetime.datetime(9999, 12, 31, 23, 59, 59, 999999), bytes(range(256))),
    (4, None, None, "all null", None, None, None, None),
    (5, True, 3, 7, 5, "2020-01-01", "2020-01-01 10:00:00", bytearray(b"z")),
    (6, 0, 0.0, LONG_TEXT, D("0.01"), datetime.date(2000, 1, 1),
     datetime.datetime(2000, 1, 1), LONG_BLOB),
)
ROWCOUNTS = (
    ("update all", "UPDATE t SET i = i + 1 WHERE i IS NOT NULL AND i < 1000000", ()),
    ("update none", "UPDATE t SET i = 0 WHERE id = ?", (99,)),
    ("delete one", "DELETE FROM t WHERE id = ?", (5,)),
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
)


def show(value):
    """A comparable form of a value: its Python type and the value (long ones digested)."""
    if isinstance(value, (str, bytes, bytearray)) and len(value) > 64:
        data = value.encode() if isinstance(value, str) else bytes(value)
        return (type(value).__name__, len(value), hashlib.sha256(data).hexdigest()[:16])
    return (type(value).__name__, value)


def sqlstate(error):
    return error.args[0] if error.args else "?"


def catalog(obs, name, cursor, key_fields):
    """Records a catalog result: the rows present (by key_fields) and the fields, then each
    field row by row (compared over the rows both drivers return, see common_rows)."""
    fields = [d[0].lower() for d in cursor.description]
    rows = {}
    for row in cursor.fetchall():
        rec = dict(zip(fields, row))
        rows[tuple(str(rec[f]) for f in key_fields)] = rec
    keys = sorted(rows)
    obs[name + ".rows"] = keys
    obs[name + ".fields"] = fields
    for f in fields:
        obs[f"{name}.{f}"] = {k: show(rows[k][f]) for k in keys}


def observe(dsn, database):
    obs = {}
    cnxn = pyodbc.connect(f"DSN={dsn}", autocommit=True)
    cur = cnxn.cursor()
    cur.execute("DROP TABLE IF EXISTS t")
    for sql in DDL:
        cur.execute(sql)
    for row in ROWS:
        cur.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)", *row)

    # What each driver wrote, as SQLite itself holds it.
    with contextlib.closing(sqlite3.connect(database)) as raw:
        stored = raw.execute("SELECT " + ", ".join(f"typeof({c}), {c}" for c in COLUMNS)
                             + " FROM t ORDER BY id").fetchall()
    for k, c in enumerate(COLUMNS):
        obs[f"stored.{c}"] = [(r[2 * k], show(r[2 * k + 1])) for r in stored]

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
    for k, f in ((1, "type_code"), (3, "size"), (5, "scale"), (6, "null_ok")):
        obs[f"description.{f}"] = [(d[0], d[k].__name__ if k == 1 else d[k]) for d in desc]

    for label, sql, params in ROWCOUNTS:
        obs[f"rowcount.{label}"] = cur.execute(sql, *params).rowcount

    for label, sql, params in ERRORS:
        try:
            cur.execute(sql, *params)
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


def main(database, doc):
    seen = {dsn: observe(dsn, database) for dsn in DRIVERS}
    a, b = (seen[dsn] for dsn in DRIVERS)
    if a.keys() != b.keys():
        print("observations differ in their keys:", sorted(a.keys() ^ b.keys()))
        return 1
    for k in a:
        a[k], b[k] = common_rows(a[k], b[k])
    differ = {k for k in a if a[k] != b[k]}
    listed = documented(doc)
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
        for dsn in DRIVERS:
            if seen[dsn].get(k) != want:
                failures.append(f"{k} on {dsn}: {seen[dsn].get(k)!r}, not {want!r}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(a)} observations, {len(differ)} differences, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
