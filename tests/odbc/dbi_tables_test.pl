#!/usr/bin/perl
# Tables on the SQLite or the PostgreSQL back end as a Perl DBI application
# (DBD::ODBC) uses them. Run by dbi_tables_test.sh, which registers the driver
# and the data source qntables (Backend=sqlite) on a database file in a
# temporary directory, or by dbi_tables_pg_test.sh, which names a private
# PostgreSQL server in qntables (Backend=postgresql) and sets
# QN_TABLES_BACKEND=postgresql. Every check prints one FAIL line when it does
# not hold; the script exits 1 if any failed.
use strict;
use warnings;
use DBI qw(:sql_types);

use FindBin;
require "$FindBin::Bin/client_check.pl";
our $failed;

# Where the engines answer differently, each check takes the answer of the
# engine the data source names: PostgreSQL keeps exact numbers as their own
# type (SQLite needs the TEXT word in the declared type to keep the digits),
# keeps DECIMAL as NUMERIC and every binary type as bytea, pads CHAR(n)
# values with spaces and indexes its primary keys.
my $pg = ($ENV{QN_TABLES_BACKEND} // 'sqlite') eq 'postgresql';
my @exact = $pg ? ('NUMERIC(10,2)', 'DECIMAL(12,4)') : ('NUMERIC TEXT(10,2)', 'DECIMAL TEXT(12,4)');
sub char4 { my ($text) = @_; return $pg ? $text . ' ' x (4 - length_of($text)) : $text }
# The length in characters of a text of UTF-8 bytes.
sub length_of { my ($bytes) = @_; my $n = () = $bytes =~ /[^\x80-\xbf]/g; return $n }

sub connect_to {
    my (%attr) = @_;
    return DBI->connect('dbi:ODBC:qntables', '', '',
        {RaiseError => 1, PrintError => 0, AutoCommit => 1, LongReadLen => 3 << 20, %attr});
}

# The SQLSTATE a statement fails with, or 'no error'.
sub state_of {
    my ($dbh, $sql, @params) = @_;
    return eval { $dbh->do($sql, undef, @params); 1 } ? 'no error' : $dbh->state;
}

sub rows { my ($dbh, $sql, @params) = @_; return $dbh->selectall_arrayref($sql, undef, @params) }

# Texts are UTF-8 bytes: the Debian DBD::ODBC is built without the wide calls.
my $smile = "\xf0\x9f\x98\x80";                       # U+1F600, outside the BMP
my $text2 = "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac $smile";
my $long_text = "\xc3\xa9\xe6\x97\xa5${smile}x" x ((1 << 20) / 10 + 1);   # over 1 MiB
my $long_bytes = join('', map { chr } 0 .. 255) x 4097;                   # over 1 MiB

# DBD::ODBC sizes a CHAR(n) column's buffer by its n characters, which the
# blanks PostgreSQL pads a non-ASCII value with overflow (the peer driver
# truncates these the same way): CHAR(4) holds ASCII there.
my $char2 = $pg ? char4('ab') : char4("\xc3\xa9\xc3\xa8");
my @columns = qw(id i g d n m c v dt tm ts vb bl f);
# Each column's SQL type for bind_param, and the rows: NULLs in the third.
my @types = (SQL_INTEGER, SQL_INTEGER, SQL_BIGINT, SQL_DOUBLE, SQL_NUMERIC, SQL_DECIMAL,
             SQL_CHAR, SQL_VARCHAR, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP,
             SQL_VARBINARY, SQL_LONGVARBINARY, SQL_BIT);
my @rows = (
    [1, 42, '9000000000', '2.5', '12.30', '-0.0001', 'abcd', 'plain', '2024-02-29', '23:59:58',
     '2001-02-03 04:05:06.123456', "\x00\x01\xff", "blob\x00", 1],
    [2, -2147483648, '-9223372036854775808', '-1e+300', '-99999999.99', '12345678.1234',
     $char2, $text2, '0001-01-01', '00:00:00', '9999-12-31 23:59:59', '', '', 0],
    [3, (undef) x 6, 'nulls', (undef) x 6],
);
my $dbh = connect_to();
$dbh->do('CREATE TABLE items (id INTEGER PRIMARY KEY, i INTEGER, g BIGINT, d DOUBLE, '
       . "n $exact[0], m $exact[1], c CHAR(4), v VARCHAR(40) NOT NULL, "
       . 'dt DATE, tm TIME, ts TIMESTAMP, vb VARBINARY(16), bl BLOB, f BOOLEAN)');
$dbh->do('CREATE UNIQUE INDEX items_v ON items (v)');
my $insert = 'INSERT INTO items (' . join(', ', @columns) . ') VALUES ('
           . join(', ', ('?') x @columns) . ')';
my $select = 'SELECT ' . join(', ', @columns) . ' FROM items WHERE id = ?';
# The SQL types the columns are described with.
my @described = $pg ? (@types[0 .. 4], SQL_NUMERIC, @types[6 .. 10], SQL_LONGVARBINARY,
                       SQL_LONGVARBINARY, SQL_BIT)
                    : (@types[0 .. 10], SQL_VARBINARY, SQL_LONGVARBINARY, SQL_BIT);

group('parameters of every type and NULLs', sub {
    my $sth = $dbh->prepare($insert);
    for my $row (@rows) {
        $sth->bind_param($_ + 1, $row->[$_], $types[$_]) for 0 .. $#columns;
        check("insert $row->[0]: rows", $sth->execute, 1);
    }
    # Every value comes back as the text it went in as.
    for my $row (@rows) {
        my $got = $dbh->selectrow_arrayref($select, undef, $row->[0]);
        check("row $row->[0].$columns[$_]", $got->[$_], $row->[$_]) for 0 .. $#columns;
    }
    my $sth2 = $dbh->prepare($select);
    $sth2->execute(1);
    check('TYPE', $sth2->{TYPE}, \@described);
    check('PRECISION, SCALE of n', [$sth2->{PRECISION}[4], $sth2->{SCALE}[4]], [10, 2]);
    check('NULLABLE', $sth2->{NULLABLE}, ['', 1, 1, 1, 1, 1, 1, '', 1, 1, 1, 1, 1, 1]);
    $sth2->finish;
});

group('row counts', sub {
    for my $case (['update two', 'UPDATE items SET i = i + 1 WHERE i IS NOT NULL', [], 2],
                  ['update none', 'UPDATE items SET i = 0 WHERE id = ?', [99], '0E0'],
                  ['delete none', 'DELETE FROM items WHERE v = ?', ['missing'], '0E0']) {
        my ($name, $sql, $params, $want) = @$case;
        check("do $name", $dbh->do($sql, undef, @$params), $want);
    }
    check('after update', rows($dbh, 'SELECT i FROM items ORDER BY id'), [[43], [-2147483647], [undef]]);
});

group('execute_array', sub {
    my @ids = map { 10 + $_ } 0 .. 4;
    my @names = map { "many $_" } 0 .. 4;
    my @amounts = map { "$_.25" } 0 .. 4;
    my $sth = $dbh->prepare('INSERT INTO items (id, v, n) VALUES (?, ?, ?)');
    my @status;
    check('execute_array tuples', $sth->execute_array({ArrayTupleStatus => \@status}, \@ids, \@names,
                                                      \@amounts), 5);
    check('execute_array status', \@status, [1, 1, 1, 1, 1]);
    check('execute_array rows', rows($dbh, 'SELECT id, v, n FROM items WHERE id >= 10 ORDER BY id'),
          [map { [$ids[$_], $names[$_], sprintf('%.2f', $amounts[$_])] } 0 .. 4]);
    check('delete many', $dbh->do('DELETE FROM items WHERE id >= 10'), 5);
});

group('transactions', sub {
    my $tx = connect_to(AutoCommit => 0);
    my $other = connect_to();
    $tx->do('INSERT INTO items (id, v) VALUES (?, ?)', undef, 20, 'rolled back');
    $tx->do('DELETE FROM items WHERE id = 1');
    check('inside the transaction', rows($tx, 'SELECT COUNT(*) FROM items'), [[3]]);
    $tx->rollback;
    check('after rollback', rows($other, 'SELECT id FROM items ORDER BY id'), [[1], [2], [3]]);
    $tx->do('INSERT INTO items (id, v) VALUES (?, ?)', undef, 21, 'committed');
    $tx->commit;
    check('after commit', rows($other, 'SELECT v FROM items WHERE id = 21'), [['committed']]);
    $tx->do('DELETE FROM items WHERE id = 21');
    $tx->commit;
    $tx->disconnect;
    $other->disconnect;
});

group('catalog', sub {
    my $t = $dbh->table_info(undef, undef, 'items', 'TABLE')->fetchall_arrayref({});
    check('table_info', [map { [$_->{TABLE_NAME}, $_->{TABLE_TYPE}] } @$t], [['items', 'TABLE']]);
    my $c = $dbh->column_info(undef, undef, 'items', '%')->fetchall_arrayref({});
    check('column_info names', [map { $_->{COLUMN_NAME} } @$c], \@columns);
    check('column_info DATA_TYPE', [map { $_->{DATA_TYPE} } @$c], \@described);
    check('column_info TYPE_NAME', [map { $_->{TYPE_NAME} } @$c], $pg
          ? ['int4', 'int4', 'int8', 'float8', 'numeric', 'numeric', 'bpchar', 'varchar', 'date',
             'time', 'timestamp', 'bytea', 'bytea', 'bool']
          : ['INTEGER', 'INTEGER', 'BIGINT', 'DOUBLE', 'NUMERIC(10,2)', 'DECIMAL(12,4)', 'CHAR(4)',
             'VARCHAR(40)', 'DATE', 'TIME', 'TIMESTAMP', 'VARBINARY(16)', 'BLOB', 'BOOLEAN']);
    check('column_info COLUMN_SIZE', [map { $_->{COLUMN_SIZE} } @$c], $pg
          ? [10, 10, 19, 15, 10, 12, 4, 40, 10, 8, 26, 1073741823, 1073741823, 1]
          : [10, 10, 19, 15, 10, 12, 4, 40, 10, 8, 29, 16, 2147483647, 1]);
    check('column_info NULLABLE', [map { $_->{NULLABLE} } @$c], [0, (1) x 6, 0, (1) x 6]);
    check('primary_key', [$dbh->primary_key(undef, undef, 'items')], ['id']);
    my $s = $dbh->statistics_info(undef, undef, 'items', 0, 0)->fetchall_arrayref({});
    # SQL_TABLE_STAT, then SQL_INDEX_OTHER rows.
    check('statistics_info', [map { [$_->{TYPE}, $_->{INDEX_NAME}, $_->{NON_UNIQUE}, $_->{COLUMN_NAME}] } @$s],
          [[0, undef, undef, undef], ($pg ? [3, 'items_pkey', 0, 'id'] : ()), [3, 'items_v', 0, 'v']]);
});

# DBD::ODBC binds a VARCHAR(n) result for n characters, so the long text goes
# into a TEXT column, which it reads as a long value (up to LongReadLen). The
# schema is written as the engine takes it, and goes to the engine as written.
group('long and non-ASCII values', sub {
    my $binary = $pg ? 'BYTEA' : 'BLOB';
    $dbh->do("CREATE TABLE IF NOT EXISTS docs (id INTEGER PRIMARY KEY, body TEXT, c CHAR(4), data $binary)");
    my $sth = $dbh->prepare('INSERT INTO docs (id, body, c, data) VALUES (?, ?, ?, ?)');
    $sth->bind_param(1, 30);
    $sth->bind_param(2, $long_text, SQL_VARCHAR);
    $sth->bind_param(3, $pg ? 'ab' : $smile);
    $sth->bind_param(4, $long_bytes, SQL_LONGVARBINARY);
    $sth->execute;
    my $got = $dbh->selectrow_arrayref('SELECT body, c, data FROM docs WHERE id = 30');
    check('long text back', $got->[0], $long_text);
    check('character outside the BMP', $got->[1], char4($pg ? 'ab' : $smile));
    check('long binary back', $got->[2], $long_bytes);
    check('long text as a parameter', rows($dbh, 'SELECT id FROM docs WHERE body = ?', $long_text), [[30]]);
    check('text beyond the BMP as a parameter', rows($dbh, 'SELECT id FROM items WHERE v = ?', $text2), [[2]]);
});

group('constraint violations', sub {
    for my $case (['primary key', 1, 'again'], ['unique index', 40, 'plain'], ['not null', 41, undef]) {
        my ($name, @params) = @$case;
        # SQLite's errors map to ODBC's 23000; PostgreSQL's own SQLSTATE is kept.
        my $want = !$pg ? '23000' : $name eq 'not null' ? '23502' : '23505';
        check("violation $name", state_of($dbh, 'INSERT INTO items (id, v) VALUES (?, ?)', @params), $want);
    }
});

group('scalar functions on columns', sub {
    for my $case (['{fn UCASE(v)}', 'PLAIN'], ['{fn CONCAT(v, c)}', 'plainabcd'],
                  ['{fn SUBSTRING(v, 2, 3)}', 'lai'], ['{fn ABS(i)}', 43], ['{fn MOD(i, 5)}', 3],
                  ['{fn YEAR(dt)}', 2024], ['{fn MONTH(dt)}', 2], ['{fn MINUTE(tm)}', 59],
                  ['{fn IFNULL(n, 0)}', '12.30'], ['{fn LCASE(c)}', 'abcd']) {
        my ($expr, $want) = @$case;
        check($expr, rows($dbh, "SELECT $expr FROM items WHERE id = 1"), [[$want]]);
    }
});

$dbh->disconnect;
exit($failed ? 1 : 0);
