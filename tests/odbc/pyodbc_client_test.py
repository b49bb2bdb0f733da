"""The driver as an application meets it through pyodbc.

Run by pyodbc_client_test.sh, which registers the driver in a temporary
ODBCSYSINI/ODBCINI and passes the driver library's path as the first argument.
Every check prints one FAIL line when it does not hold; the script goes on to
the next check and exits with status 1 if any failed.
"""
import datetime
import decimal
import sys
import traceback

import pyodbc

DRIVER = sys.argv[1]
failures = []


def check(name, got, want):
    if got != want or type(got) is not type(want):
        failures.append(name)
        print("FAIL %s: got %s, want %s" % (name, short(got), short(want)))


def short(value):
    text = repr(value)
    if len(text) > 120:
        text = "%s... (%s of length %d)" % (text[:100], type(value).__name__, len(value))
    return text


def group(function):
    """Runs one group of checks; an exception ends the group as one failure."""
    try:
        function()
    except Exception as error:  # report and carry on with the next group
        failures.append(function.__name__)
        print("FAIL %s: raised %s" % (function.__name__, short(error)))
        traceback.print_exc(limit=2, file=sys.stdout)
    return function


def sqlstate(cur, sql, *params):
    """The SQLSTATE of the error the statement raises, or None when it succeeds."""
    try:
        cur.execute(sql, *params).fetchall()
    except pyodbc.Error as error:
        return error.args[0]
    except Exception as error:  # a value the client could not even take
        return "no error, the client raised %s" % short(error)
    return None


def answer(cur, sql, *params):
    """Every row of the statement's result as tuples, or the error it raised."""
    try:
        return [tuple(r) for r in cur.execute(sql, *params).fetchall()]
    except pyodbc.Error as error:
        return "error %s" % short(error.args)


def connect(text="DSN=qnodbc", **kw):
    return pyodbc.connect(text, autocommit=True, **kw)


@group
def connecting():
    # A data source, a connection string naming the library itself with the
    # settings it carries, and a data source whose settings the string overrides.
    cases = [
        ("DSN=qnodbc", ("report_user", "sales")),
        ("DRIVER={%s};UID=clerk;Database=orders" % DRIVER, ("clerk", "orders")),
        ("DSN=qnodbc;UID=auditor", ("auditor", "sales")),
    ]
    for text, want in cases:
        cnxn = connect(text)
        row = cnxn.cursor().execute("SELECT {fn USER()}, {fn DATABASE()}").fetchone()
        check("connect %s: user and database" % text, tuple(row), want)
        check("connect %s: SQL_USER_NAME" % text, cnxn.getinfo(pyodbc.SQL_USER_NAME), want[0])
        check("connect %s: SQL_DATABASE_NAME" % text, cnxn.getinfo(pyodbc.SQL_DATABASE_NAME), want[1])
        cnxn.close()
    try:
        pyodbc.connect("DSN=no_such_source", autocommit=True)
        check("connect to a missing data source fails", "connected", "IM002")
    except pyodbc.Error as error:
        check("connect to a missing data source: SQLSTATE", error.args[0], "IM002")


@group
def driver_information():
    cnxn = connect()
    info = {
        pyodbc.SQL_DRIVER_NAME: "libqnodbc.so",
        pyodbc.SQL_DRIVER_ODBC_VER: "03.00",
        pyodbc.SQL_DBMS_NAME: "QnODBC",
        pyodbc.SQL_DATA_SOURCE_NAME: "qnodbc",
        pyodbc.SQL_DATA_SOURCE_READ_ONLY: True,  # pyodbc turns "Y" into True
        pyodbc.SQL_IDENTIFIER_QUOTE_CHAR: '"',
        pyodbc.SQL_SEARCH_PATTERN_ESCAPE: "\\",
    }
    for key, want in info.items():
        check("getinfo %d" % key, cnxn.getinfo(key), want)
    check("getinfo SQL_DRIVER_VER has the nn.nn.nnnn form",
          len(cnxn.getinfo(pyodbc.SQL_DRIVER_VER).split(".")), 3)
    check("getinfo SQL_MAX_COLUMN_NAME_LEN is a number",
          isinstance(cnxn.getinfo(pyodbc.SQL_MAX_COLUMN_NAME_LEN), int), True)

    cur = cnxn.cursor()
    rows = cur.getTypeInfo(0).fetchall()
    names = [c[0] for c in cur.description]
    check("type info: ODBC 3 column names", names[:6],
          ["type_name", "data_type", "column_size", "literal_prefix", "literal_suffix", "create_params"])
    by_type = {r.data_type: r for r in rows}
    for sql_type, name in [(pyodbc.SQL_INTEGER, "INTEGER"), (pyodbc.SQL_VARCHAR, "VARCHAR"),
                           (pyodbc.SQL_TYPE_TIMESTAMP, "TIMESTAMP"), (pyodbc.SQL_BIGINT, "BIGINT"),
                           (pyodbc.SQL_DOUBLE, "DOUBLE PRECISION")]:
        check("type info row for %d" % sql_type, by_type[sql_type].type_name if sql_type in by_type else None,
              name)
    check("type info sorted by DATA_TYPE", [r.data_type for r in rows], sorted(r.data_type for r in rows))
    one = cur.getTypeInfo(pyodbc.SQL_TYPE_DATE).fetchall()
    check("type info of one type", [(r.type_name, r.literal_prefix, r.literal_suffix) for r in one],
          [("DATE", "{d '", "'}")])
    # The catalog functions answer empty result sets with ODBC 3 column names.
    cur.tables()
    check("tables(): column names", [c[0] for c in cur.description][:5],
          ["table_cat", "table_schem", "table_name", "table_type", "remarks"])
    check("tables(): no rows", cur.fetchall(), [])
    cur.columns(table="t")
    check("columns(): column names", [c[0] for c in cur.description][:4],
          ["table_cat", "table_schem", "table_name", "column_name"])
    cnxn.close()


@group
def attributes():
    cnxn = connect()
    check("autocommit read back", cnxn.autocommit, True)
    cnxn.autocommit = False
    check("autocommit off read back", cnxn.autocommit, False)
    cnxn.commit()
    cnxn.rollback()
    cnxn.autocommit = True
    cnxn.timeout = 5
    check("query timeout read back", cnxn.timeout, 5)
    cnxn.timeout = 0
    cnxn.set_attr(101, 1)  # SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY
    check("a read-only connection still answers", cnxn.cursor().execute("SELECT 1").fetchval(), 1)
    cnxn.close()
    ro = pyodbc.connect("DSN=qnodbc", autocommit=True, readonly=True)
    check("readonly=True connects and answers", ro.cursor().execute("SELECT 2").fetchval(), 2)
    ro.close()
    cnxn = connect()
    cur = cnxn.cursor()
    cur.arraysize = 2
    cur.execute("VALUES (1), (2), (3), (4), (5)")
    check("fetchmany uses arraysize", [r[0] for r in cur.fetchmany()], [1, 2])
    check("fetchmany(3)", [r[0] for r in cur.fetchmany(3)], [3, 4, 5])
    check("fetchmany at the end", cur.fetchmany(), [])
    check("nextset after the only result set", bool(cur.nextset()), False)
    cnxn.close()


@group
def parameters_of_every_type():
    cnxn = connect()
    cur = cnxn.cursor()
    long_text = "".join("héllo 日本 😀 %06d\n" % i for i in range(300000 // 18 + 1))[:300000]
    long_bytes = bytes(range(256)) * 400  # 100 KiB
    cases = [
        ("int", 42, 42),
        ("negative int", -7, -7),
        ("bigint", 2 ** 40 + 1, 2 ** 40 + 1),
        ("int64 min", -(2 ** 63), -(2 ** 63)),
        ("float", 1.25, 1.25),
        ("float exponent", 1e300, 1e300),
        ("bool", True, True),
        ("Decimal 12.30", decimal.Decimal("12.30"), decimal.Decimal("12.30")),
        ("Decimal negative small", decimal.Decimal("-0.001"), decimal.Decimal("-0.001")),
        ("Decimal 30 digits", decimal.Decimal("123456789012345678901234567890"),
         decimal.Decimal("123456789012345678901234567890")),
        ("narrow text", "plain", "plain"),
        ("empty text", "", ""),
        ("text é", "é", "é"),
        ("text 日本", "日本", "日本"),
        ("text emoji", "😀", "😀"),
        ("bytes", b"\x00\xff\x10", b"\x00\xff\x10"),
        ("bytearray", bytearray(b"ab\x00"), b"ab\x00"),
        ("date", datetime.date(2024, 2, 29), datetime.date(2024, 2, 29)),
        ("time", datetime.time(13, 14, 15), datetime.time(13, 14, 15)),
        ("datetime", datetime.datetime(2001, 2, 3, 4, 5, 6, 789000),
         datetime.datetime(2001, 2, 3, 4, 5, 6, 789000)),
        ("None", None, None),
        ("long text 300000 characters", long_text, long_text),
        ("long bytes 100 KiB", long_bytes, long_bytes),
    ]
    for name, value, want in cases:
        try:
            check("SELECT ? with %s" % name, cur.execute("SELECT ?", value).fetchval(), want)
        except pyodbc.Error as error:
            check("SELECT ? with %s" % name, "error %s" % short(error.args), short(want))
    # Parameters inside expressions and functions.
    expressions = [
        # The library's string functions count bytes of UTF-8 and change the
        # case of A-Z and a-z only (their documented contract).
        ("SELECT {fn UCASE(?)}", ("héllo",), "HéLLO"),
        ("SELECT {fn LCASE(?)}", ("ÉTÉ 日本",), "ÉtÉ 日本"),
        ("SELECT {fn LENGTH(?)}", ("日本😀",), 10),
        ("SELECT {fn CHAR_LENGTH(?)}", ("é",), 2),
        ("SELECT {fn SUBSTRING(?, 2, 6)}", ("a日本b",), "日本"),
        ("SELECT ? || ?", ("é", "😀"), "é😀"),
        ("SELECT ? + ?", (decimal.Decimal("0.1"), decimal.Decimal("0.2")), decimal.Decimal("0.3")),
        ("SELECT ? * 2", (decimal.Decimal("12.30"),), decimal.Decimal("24.60")),
        ("SELECT {fn LENGTH(?)}", (long_text,), len(long_text.encode("utf-8"))),
        ("SELECT {fn DAYNAME(?)}", (datetime.date(2024, 11, 5),), "Tuesday"),
        ("SELECT {fn YEAR(?)}", (datetime.datetime(1999, 12, 31, 23, 59),), 1999),
        ("SELECT {fn IFNULL(?, 'none')}", (None,), "none"),
        ("SELECT CASE WHEN ? IS NULL THEN 'null' ELSE 'set' END", (None,), "null"),
    ]
    for sql, params, want in expressions:
        try:
            check("%s %s" % (sql, short(params)[:60]), cur.execute(sql, *params).fetchval(), want)
        except pyodbc.Error as error:
            check("%s %s" % (sql, short(params)[:60]), "error %s" % short(error.args), short(want))
    cnxn.close()


@group
def results_of_every_type():
    cnxn = connect()
    cur = cnxn.cursor()
    row = cur.execute(
        "SELECT 42 AS i, 9000000000 AS big, 2.5e0 AS f, 12345678.30 AS n, 'text' AS s, X'00FF10' AS b, "
        "{d '2024-02-29'} AS d, {t '13:14:15'} AS t, {ts '2001-02-03 04:05:06.5'} AS ts, "
        "NULL AS z, 1 = 1 AS truth").fetchone()
    # A decimal literal of fewer than 7 digits on each side of the point is a
    # double (the library's literal rule); a longer one is exact.
    want = [("i", 42), ("f", 2.5), ("n", decimal.Decimal("12345678.30")), ("s", "text"),
            ("b", b"\x00\xff\x10"), ("d", datetime.date(2024, 2, 29)), ("t", datetime.time(13, 14, 15)),
            ("ts", datetime.datetime(2001, 2, 3, 4, 5, 6, 500000)), ("z", None)]
    for (name, value) in want:
        check("column %s" % name, getattr(row, name), value)
    # An integer past 32 bits may come back as BIGINT or NUMERIC; its value is exact.
    check("column big", int(row.big), 9000000000)
    description = {c[0]: c for c in cur.description}
    check("description of 12345678.30: type, precision, scale",
          (description["n"][1], description["n"][4], description["n"][5]), (decimal.Decimal, 12, 2))
    check("description of 'text': type and size", (description["s"][1], description["s"][3]), (str, 4))
    check("description of a date", description["d"][1], datetime.date)
    check("description of NULL is nullable", description["z"][6], True)
    # Texts read narrow (UTF-8 over SQL_C_CHAR) and wide (UTF-16 over SQL_C_WCHAR).
    texts = ["é", "日本", "😀", "héllo 日本 😀"]
    for ctype, encoding in [(pyodbc.SQL_CHAR, "utf-8"), (pyodbc.SQL_WCHAR, "utf-16le")]:
        cnxn.setdecoding(pyodbc.SQL_CHAR, encoding=encoding, ctype=ctype)
        cnxn.setdecoding(pyodbc.SQL_WCHAR, encoding="utf-16le", ctype=pyodbc.SQL_WCHAR)
        for text in texts:
            check("literal %r read as %s" % (text, encoding), answer(cnxn.cursor(), "SELECT '%s'" % text), [(text,)])
    # A VALUES column is as wide as its longest row.
    cur.execute("VALUES ('a'), ('abcdef')")
    check("column size of VALUES ('a'), ('abcdef') covers every row", cur.description[0][3] >= 6, True)
    check("rows of VALUES ('a'), ('abcdef')", [r[0] for r in cur.fetchall()], ["a", "abcdef"])
    # Parameters sent narrow in UTF-8 instead of wide.
    cnxn.setencoding(encoding="utf-8")
    cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
    check("narrow UTF-8 parameter", answer(cnxn.cursor(), "SELECT ? || '!'", "日本😀"), [("日本😀!",)])
    check("narrow UTF-8 parameter UCASE", answer(cnxn.cursor(), "SELECT {fn UCASE(?)}", "héllo"), [("HéLLO",)])
    cnxn.close()


@group
def long_data_in_pieces():
    cnxn = connect()
    cur = cnxn.cursor()
    # A long text with characters of every width read in pieces by SQLGetData.
    check("long result of wide characters", answer(cur, "SELECT {fn REPEAT('é日😀', 100000)}, 7"),
          [("é日😀" * 100000, 7)])
    check("long result of ASCII", answer(cur, "SELECT {fn REPEAT('abc', 100000)}, 7"), [("abc" * 100000, 7)])
    check("long binary literal", answer(cur, "SELECT X'%s'" % ("00ff" * 40000)), [(b"\x00\xff" * 40000,)])
    text = "x" * 70000 + "é"
    check("long parameter through a function", cur.execute("SELECT {fn RIGHT(?, 3)}", text).fetchval(), "xé")
    cnxn.close()


@group
def errors_and_states():
    cnxn = connect()
    cur = cnxn.cursor()
    cases = [
        ("SELECT 1 +", (), "42000"),
        # Without a back end, a statement of unknown syntax may be another
        # engine's: it is refused as needing one.
        ("SELEKT 1", (), "HYC00"),
        ("SELECT {fn NOPE(1)}", (), "42000"),
        ("SELECT 1 / 0", (), "22012"),
        ("SELECT 1 / ?", (0,), "22012"),
        ("SELECT {fn MOD(?, 0)}", (5,), "22012"),
        ("SELECT 1", (), None),
    ]
    for sql, params, want in cases:
        check("SQLSTATE of %s %s" % (sql, params), sqlstate(cur, sql, *params), want)
    # A date literal that names no day is an error (22007, 22008 or 42000), never a value.
    state = sqlstate(cur, "SELECT {d '2023-02-29'}")
    check("{d '2023-02-29'} is an error", state if state not in ("22007", "22008", "42000") else "an error",
          "an error")
    try:
        cur.execute("SELECT 1 / 0").fetchall()
    except pyodbc.Error as error:
        check("the message names the state and the driver", "[22012]" in error.args[1], True)
    check("the cursor answers after an error", cur.execute("SELECT 3").fetchval(), 3)
    cnxn.close()


@group
def executemany():
    cnxn = connect()
    for fast in (False, True):
        cur = cnxn.cursor()
        cur.fast_executemany = fast
        label = "fast_executemany=%s" % fast
        try:
            cur.executemany("SELECT ?", [(1,), (2,), (3,)])
            check("%s SELECT ? runs" % label, True, True)
        except pyodbc.Error as error:
            check("%s SELECT ? runs" % label, short(error.args), "no error")
        try:
            cur.executemany("VALUES (?, ?)", [(1, "a"), (2, "é"), (3, None)])
            check("%s VALUES (?, ?) runs" % label, True, True)
        except pyodbc.Error as error:
            check("%s VALUES (?, ?) runs" % label, short(error.args), "no error")
        # A row of the array that fails makes the whole call fail with its state.
        state = None
        try:
            cur.executemany("SELECT 10 / ?", [(1,), (0,), (2,)])
        except pyodbc.Error as error:
            state = error.args[0]
        # Row by row pyodbc raises the second row's error; as one array the
        # other sets run and the call answers SQL_SUCCESS_WITH_INFO, which
        # pyodbc does not raise (the failed set is in the status array).
        check("%s error in the second row" % label, state, None if fast else "22012")
        check("%s cursor answers afterwards" % label, cnxn.cursor().execute("SELECT ?", 5).fetchval(), 5)
    cnxn.close()


if failures:
    print("pyodbc client: %d failed checks" % len(failures))
    sys.exit(1)
print("pyodbc client: all checks passed")
