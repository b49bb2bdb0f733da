"""What pyodbc sees of the driver's checks at prepare and of its
statement memory: timestamp fractions, refused literals and arguments,
VALUES columns of one type, deep statements, and one cursor running many
statements.

Run by run_with_driver.sh, which registers the driver and a data source in a
temporary ODBCSYSINI/ODBCINI first.
"""
import ctypes
import datetime
import unittest

import pyodbc


class Mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
        "uordblks", "fordblks", "keepcost")]


def heap_in_use():
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = Mallinfo2
    return libc.mallinfo2().uordblks


class PrepareChecks(unittest.TestCase):
    def setUp(self):
        self.cnxn = pyodbc.connect("DSN=qnodbc", autocommit=True)
        self.cur = self.cnxn.cursor()

    def tearDown(self):
        self.cnxn.close()

    def column(self, sql):
        return [row[0] for row in self.cur.execute(sql).fetchall()]

    def sqlstate(self, sql):
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute(sql).fetchall()
        return caught.exception.args[0]

    def test_timestamp_fractions_arrive(self):
        self.assertEqual(
            self.cur.execute("SELECT {ts '2024-02-29 13:14:15.123'}").fetchone()[0],
            datetime.datetime(2024, 2, 29, 13, 14, 15, 123000))
        self.assertEqual(
            self.cur.execute("SELECT TIMESTAMP '1999-12-31 23:59:59.999999'").fetchone()[0],
            datetime.datetime(1999, 12, 31, 23, 59, 59, 999999))

    def test_literals_out_of_range_are_refused(self):
        cases = [
            ("SELECT {d '2024-02-30'}", "22008"),
            ("SELECT {t '25:61:61'}", "22008"),
            ("SELECT {d '32768-01-01'}", "22008"),
            ("SELECT {d '2024-1x-01'}", "22007"),
            ("SELECT INTERVAL '99999999999' DAY(12)", "22015"),
            ("SELECT 1e999", "22003"),
        ]
        for sql, state in cases:
            with self.subTest(sql=sql):
                self.assertEqual(self.sqlstate(sql), state)
        # The cursor goes on after each refusal.
        self.assertEqual(self.column("SELECT {d '2024-02-29'}"), [datetime.date(2024, 2, 29)])

    def test_values_column_takes_the_rows_common_type(self):
        self.assertEqual(self.column("VALUES (1), (2.5)"), [1.0, 2.5])
        self.assertIsInstance(self.column("VALUES (1), (2.5)")[0], float)
        self.assertEqual(self.column("VALUES (NULL), (7)"), [None, 7])
        self.assertEqual(self.sqlstate("VALUES (1), ('abc')"), "07006")

    def test_function_arguments_are_checked_or_converted(self):
        row = self.cur.execute(
            "SELECT {fn LENGTH(12345)}, {fn CONCAT(1, 2)}, 1 || 2").fetchone()
        self.assertEqual(list(row), [5, "12", "12"])
        self.assertEqual(self.sqlstate("SELECT YEAR('abc')"), "07006")
        self.assertEqual(self.sqlstate("SELECT {fn ABS('x')}"), "07006")

    def test_deep_statements_are_refused_not_fatal(self):
        for sql in ("SELECT " + "(" * 25000 + "1" + ")" * 25000,
                    "SELECT " + "- " * 100000 + "1"):  # "--" would open a comment
            with self.subTest(length=len(sql)):
                self.assertEqual(self.sqlstate(sql), "42000")
        self.assertEqual(self.column("SELECT " + "(" * 500 + "3" + ")" * 500), [3])

    def test_one_cursor_runs_many_statements_in_flat_memory(self):
        for _ in range(1000):
            self.cur.execute("SELECT 1+1").fetchone()
        before = heap_in_use()
        for _ in range(19000):
            self.cur.execute("SELECT 1+1").fetchone()
        grown = heap_in_use() - before
        # A block kept per statement would be megabytes by now.
        self.assertLess(grown, 256 * 1024, "heap grew by %d bytes" % grown)


if __name__ == "__main__":
    unittest.main()
