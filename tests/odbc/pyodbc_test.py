"""The driver under unixODBC's driver manager, driven by pyodbc.

Run by pyodbc_test.sh, which registers the driver and a data source in a
temporary ODBCSYSINI/ODBCINI first.
"""
import datetime
import decimal
import time
import unittest

import pyodbc


def connect(text="DSN=qnodbc"):
    return pyodbc.connect(text, autocommit=True)


class SampleDriver(unittest.TestCase):
    def setUp(self):
        self.cnxn = connect()
        self.cur = self.cnxn.cursor()

    def tearDown(self):
        self.cnxn.close()

    def one(self, sql, *params):
        return self.cur.execute(sql, *params).fetchone()

    def sqlstate(self, sql, *params):
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute(sql, *params).fetchall()
        return caught.exception.args[0]

    def test_typed_values(self):
        row = self.one(
            "SELECT 42 AS i, 2.5e0 AS f, 123456789012345678901234567.891 AS n, 'text' AS s, "
            "X'00FF10' AS b, {d '2024-02-29'} AS d, {t '13:14:15'} AS t, "
            "{ts '2001-02-03 04:05:06'} AS ts, 9000000000 AS big")
        self.assertEqual(row.i, 42)
        self.assertIsInstance(row.i, int)
        self.assertEqual(row.f, 2.5)
        self.assertEqual(row.n, decimal.Decimal("123456789012345678901234567.891"))
        self.assertEqual(row.s, "text")
        self.assertEqual(row.b, b"\x00\xff\x10")
        self.assertEqual(row.d, datetime.date(2024, 2, 29))
        self.assertEqual(row.t, datetime.time(13, 14, 15))
        self.assertEqual(row.ts, datetime.datetime(2001, 2, 3, 4, 5, 6))
        self.assertEqual(row.big, 9000000000)
        self.assertEqual([c[0] for c in self.cur.description][:3], ["i", "f", "n"])

    def test_thirty_digit_decimal(self):
        row = self.one("SELECT 123456789012345678901234567890 AS n, 0.000000000000000000000000000001 AS m")
        self.assertEqual(row.n, decimal.Decimal("123456789012345678901234567890"))
        self.assertEqual(row.m, decimal.Decimal("1E-30"))

    def test_several_rows(self):
        rows = self.cur.execute("VALUES (1, 'one'), (2, 'two'), (3, NULL)").fetchall()
        self.assertEqual([tuple(r) for r in rows], [(1, "one"), (2, "two"), (3, None)])

    def test_parameters(self):
        row = self.one("SELECT ? + 1 AS x, ? || '!' AS s, ? AS d, ? * 2 AS f", 41, "hi",
                       datetime.date(1999, 12, 31), 1.25)
        self.assertEqual(row.x, 42)
        self.assertEqual(row.s, "hi!")
        self.assertEqual(row.d, datetime.date(1999, 12, 31))
        self.assertEqual(row.f, 2.5)
        self.assertIsNone(self.one("SELECT ? AS n", None).n)

    def test_functions_answer_through_the_catalogue(self):
        row = self.one("SELECT {fn UCASE('abc')} AS u, {fn SOUNDEX('Tymczak')} AS s, "
                       "{fn DAYNAME({d '2024-11-05'})} AS dn, {fn MOD(17, 5)} AS m, "
                       "{fn USER()} AS usr, {fn DATABASE()} AS db")
        self.assertEqual(tuple(row), ("ABC", "T520", "Tuesday", 2, "report_user", "sales"))

    def test_sqlstates(self):
        self.assertEqual(self.sqlstate("SELECT 1 / 0"), "22012")
        self.assertEqual(self.sqlstate("SELECT {fn MOD(1, 0)}"), "22012")
        self.assertEqual(self.sqlstate("SELECT {fn LOG(0)}"), "HY000")
        self.assertEqual(self.sqlstate("SELECT {fn NOPE(1)}"), "42000")
        self.assertEqual(self.sqlstate("SELECT 1 +"), "42000")

    def test_long_result_read_in_pieces(self):
        size = 1 << 20
        row = self.one("SELECT {fn REPEAT('ab', %d)} AS r, 7 AS after" % (size // 2))
        self.assertEqual(len(row.r), size)
        self.assertEqual(row.r[:4], "abab")
        self.assertEqual(row.r[-2:], "ab")
        self.assertEqual(row.after, 7)

    def test_decimal_parameters_arrive_exactly(self):
        # pyodbc sends a Decimal as text bound to SQL_NUMERIC with its own
        # precision and scale; the value comes back as it was sent.
        for text in ["19.99", "12.30", "1E-30", "-0.001", "1E+20", "7",
                     "-123456789012345678901234567.891",
                     "0.12345678901234567890123456789012345678"]:
            value = decimal.Decimal(text)
            with self.subTest(value=text):
                back = self.one("SELECT ? AS d", value).d
                self.assertEqual(back, value)
                self.assertIsInstance(back, decimal.Decimal)
        self.assertEqual(self.one("SELECT ? * 2 AS d", decimal.Decimal("19.99")).d,
                         decimal.Decimal("39.98"))

    def test_wide_text_both_ways(self):
        # pyodbc sends str as SQL_C_WCHAR and reads text columns as
        # SQL_C_WCHAR: UTF-16 at the interface, UTF-8 inside.
        samples = ["\u00e9", "\u65e5\u672c", "\U0001F600", "a\u00e9\u65e5\U0001F600z",
                   "\U0001F600" * 3]
        for text in samples:
            with self.subTest(text=text):
                self.assertEqual(self.one("SELECT ? AS s", text).s, text)
                self.assertEqual(self.one("SELECT ? || '!' AS s", text).s, text + "!")
        # literals in the statement text arrive as UTF-8 and come back whole
        row = self.one("SELECT '\u00e9' AS e, '\u65e5\u672c' AS j, '\U0001F600' AS g")
        self.assertEqual(tuple(row), ("\u00e9", "\u65e5\u672c", "\U0001F600"))
        # a column's size counts characters, not bytes of UTF-8
        self.cur.execute("SELECT ? || '' AS s", "\u00e9\u65e5x")
        self.assertEqual(self.cur.description[0][3], 3)
        # a column of a marker alone is described as any marker's text, so
        # a cursor bound once takes the next execution's longer value
        self.cur.execute("SELECT ? AS s", "x")
        self.assertEqual(self.cur.description[0][3], 65536)

    def test_wide_text_read_as_utf8(self):
        # The same texts through SQL_C_CHAR: bytes of UTF-8.
        self.cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8", ctype=pyodbc.SQL_CHAR)
        text = "a\u00e9\u65e5\U0001F600z"
        self.assertEqual(self.one("SELECT ? AS s", text).s, text)

    def test_long_wide_text(self):
        # 300,000 characters of several widths, past the spill threshold,
        # read back in pieces as UTF-16 and as UTF-8.
        text = "a\u00e9\u65e5\U0001F600" * 75000
        self.assertEqual(len(text), 300000)
        back = self.one("SELECT ? AS s, 1 AS after", text)
        self.assertEqual(len(back.s), len(text))
        self.assertEqual(back.s, text)
        self.assertEqual(back.after, 1)
        self.cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8", ctype=pyodbc.SQL_CHAR)
        self.assertEqual(self.one("SELECT ? AS s", text).s, text)

    def test_numbers_that_do_not_fit(self):
        row = self.one("SELECT -9223372036854775808 AS m, 1E300 AS y")
        self.assertEqual(row.m, -9223372036854775808)
        self.assertEqual(row.y, 1e300)
        self.assertGreaterEqual(self.cur.description[0][4], 19)  # precision
        # the text of a double fits its display size of 24
        self.cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8", ctype=pyodbc.SQL_CHAR)
        row = self.one("SELECT '' || 1E300 AS t, '' || -1.2345678901234567E-300 AS u")
        self.assertEqual(row.t, "1e+300")
        self.assertLessEqual(len(row.u), 24)
        self.assertEqual(float(row.u), -1.2345678901234567e-300)

    def test_connection_string_without_dsn(self):
        cnxn = connect("DRIVER={QnODBC};UID=clerk;Database=orders")
        try:
            row = cnxn.cursor().execute("SELECT {fn USER()} AS u, {fn DATABASE()} AS d").fetchone()
            self.assertEqual(tuple(row), ("clerk", "orders"))
        finally:
            cnxn.close()

    def test_query_timeout(self):
        work = "({fn LENGTH({fn REPEAT('ab', 1000000)})})"
        start = time.monotonic()
        self.cur.execute("VALUES " + ", ".join([work] * 20)).fetchall()
        per_row = max((time.monotonic() - start) / 20, 1e-4)
        rows = int(6.0 / per_row) + 1  # well past a one-second timeout
        self.cnxn.timeout = 1  # the query timeout of every statement from now on
        self.cur = self.cnxn.cursor()
        self.assertEqual(self.sqlstate("VALUES " + ", ".join([work] * rows)), "HYT00")
        self.cnxn.timeout = 0
        self.cur = self.cnxn.cursor()
        self.assertEqual(self.one("SELECT 1 AS ok").ok, 1)

    def test_wide_statements_and_names(self):
        # pyodbc sends statements with SQLExecDirectW and reads names with
        # SQLDescribeColW and errors with SQLGetDiagRecW: an emoji (a
        # surrogate pair in UTF-16) arrives whole. Values are read here as
        # UTF-8 bytes (SQL_C_CHAR), so only the statement's path is tested.
        self.cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
        self.cnxn.setdecoding(pyodbc.SQL_WCHAR, encoding="utf-8", ctype=pyodbc.SQL_CHAR)
        row = self.one("SELECT LENGTH('😀') AS n, OCTET_LENGTH('é日本😀') AS o, "
                       "'é日本😀' AS \"名前😀\"")
        self.assertEqual(tuple(row), (4, 12, "é日本😀"))
        self.assertEqual([c[0] for c in self.cur.description], ["n", "o", "名前😀"])
        text = "é日😀" * 100000
        self.assertEqual(self.one("SELECT '%s' AS t" % text).t, text)
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute("SELECT DATE '日本😀'")
        self.assertIn("'日本😀'", caught.exception.args[1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
