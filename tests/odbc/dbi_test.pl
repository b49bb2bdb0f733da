#!/usr/bin/perl
# The driver as a Perl application meets it through DBI and DBD::ODBC.
# Run by dbi_test.sh, which registers the driver in a temporary ODBCSYSINI and
# passes the driver library's path as the first argument. Every check prints
# one FAIL line when it does not hold; the script exits 1 if any failed.
use strict;
use warnings;
use DBI qw(:sql_types);

my $driver = shift or die "usage: dbi_test.pl DRIVER_PATH\n";
use FindBin;
require "$FindBin::Bin/client_check.pl";
our $failed;

sub connect_to {
    my ($dsn) = @_;
    return DBI->connect("dbi:ODBC:$dsn", '', '',
        {RaiseError => 1, PrintError => 0, AutoCommit => 1, LongReadLen => 1 << 20});
}

# The rows of a statement as array references, or the SQLSTATE it failed with.
sub rows_or_state {
    my ($dbh, $sql, @params) = @_;
    my $rows = eval { $dbh->selectall_arrayref($sql, undef, @params) };
    return $rows if $rows;
    return 'state ' . $dbh->state;
}

# 300,000 characters of one, two, three and four bytes, as UTF-8 bytes: the
# Debian DBD::ODBC is built without the wide calls (odbc_has_unicode is 0).
my $long_text = "h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 x" x 25000;
my $long_bytes = join('', map { chr($_ % 256) } 0 .. 100 * 1024 - 1);

group('connecting', sub {
    for my $case (["qnodbc", 'report_user', 'sales'],
                  ["DRIVER={$driver};UID=clerk;Database=orders", 'clerk', 'orders'],
                  ["DSN=qnodbc;UID=auditor", 'auditor', 'sales']) {
        my ($dsn, $user, $database) = @$case;
        my $dbh = connect_to($dsn);
        check("connect $dsn: user and database",
              $dbh->selectrow_arrayref('SELECT {fn USER()}, {fn DATABASE()}'), [$user, $database]);
        check("connect $dsn: get_info SQL_USER_NAME", $dbh->get_info(47), $user);
        check("connect $dsn: get_info SQL_DATABASE_NAME", $dbh->get_info(16), $database);
        check("connect $dsn: ping", $dbh->ping ? 1 : 0, 1);
        $dbh->disconnect;
    }
    my $none = DBI->connect('dbi:ODBC:no_such_source', '', '', {RaiseError => 0, PrintError => 0});
    check('connect to a missing data source: state', $none ? 'connected' : $DBI::state, 'IM002');
    my @sources = DBI->data_sources('ODBC');
    check('data_sources lists qnodbc', (grep { $_ eq 'dbi:ODBC:qnodbc' } @sources) ? 1 : 0, 1);
});

group('driver information', sub {
    my $dbh = connect_to('qnodbc');
    my %info = (6 => 'libqnodbc.so', 77 => '03.00', 17 => 'QnODBC', 2 => 'qnodbc',
                25 => 'Y', 29 => '"', 14 => '\\', 41 => '.');
    check("get_info $_", $dbh->get_info($_), $info{$_}) for sort { $a <=> $b } keys %info;
    check('get_info SQL_DRIVER_VER form', $dbh->get_info(7) =~ /^\d\d\.\d\d\.\d{4}$/ ? 1 : 0, 1);
    check('get_info SQL_DBMS_VER is set', length($dbh->get_info(18) // '') > 0 ? 1 : 0, 1);
    check('quote_identifier uses the quote character', $dbh->quote_identifier('a b'), '"a b"');

    my $all = $dbh->type_info_all;
    my $index = $all->[0];
    my %by_type = map { $_->[$index->{DATA_TYPE}] => $_ } @$all[1 .. $#$all];
    for my $case ([SQL_INTEGER, 'INTEGER', 10], [SQL_VARCHAR, 'VARCHAR', 65536],
                  [SQL_BIGINT, 'BIGINT', 19], [SQL_DOUBLE, 'DOUBLE PRECISION', 15],
                  [SQL_TYPE_DATE, 'DATE', 10], [SQL_TYPE_TIMESTAMP, 'TIMESTAMP', 29],
                  [SQL_LONGVARCHAR, 'LONG VARCHAR', 2147483647]) {
        my ($type, $name, $size) = @$case;
        my $row = $by_type{$type};
        check("type_info_all row of $type", $row ? [$row->[$index->{TYPE_NAME}], $row->[$index->{COLUMN_SIZE}]]
                                                 : undef, [$name, $size]);
    }
    check('type_info_all index has SQL_DATA_TYPE', exists $index->{SQL_DATA_TYPE} ? 1 : 0, 1);
    my @date = $dbh->type_info(SQL_TYPE_DATE);
    check('type_info(SQL_TYPE_DATE)', @date ? [$date[0]{TYPE_NAME}, $date[0]{LITERAL_PREFIX}, $date[0]{SQL_DATETIME_SUB}]
                                            : undef, ['DATE', "{d '", 1]);
    # DBI's quote() asks type_info for the literal prefix and suffix.
    check('quote of a text', $dbh->quote("it's"), q('it''s'));
    my $tables = $dbh->table_info(undef, undef, '%', 'TABLE');
    check('table_info column names', [@{$tables->{NAME_uc}}[0 .. 4]],
          ['TABLE_CAT', 'TABLE_SCHEM', 'TABLE_NAME', 'TABLE_TYPE', 'REMARKS']);
    check('table_info has no rows', scalar @{$tables->fetchall_arrayref}, 0);
    $tables->finish;
    my $columns = $dbh->column_info(undef, undef, 't', '%');
    check('column_info column names', [@{$columns->{NAME_uc}}[0 .. 3]],
          ['TABLE_CAT', 'TABLE_SCHEM', 'TABLE_NAME', 'COLUMN_NAME']);
    $columns->finish;
    $dbh->disconnect;
});

group('attributes', sub {
    my $dbh = connect_to('qnodbc');
    check('AutoCommit read back', $dbh->{AutoCommit} ? 1 : 0, 1);
    $dbh->{AutoCommit} = 0;
    check('AutoCommit off read back', $dbh->{AutoCommit} ? 1 : 0, 0);
    check('a statement with AutoCommit off', $dbh->selectrow_arrayref('SELECT 1'), [1]);
    check('commit', $dbh->commit ? 1 : 0, 1);
    check('rollback', $dbh->rollback ? 1 : 0, 1);
    $dbh->{AutoCommit} = 1;
    $dbh->{ReadOnly} = 1;
    check('ReadOnly read back', $dbh->{ReadOnly} ? 1 : 0, 1);
    check('a read-only connection answers', $dbh->selectrow_arrayref('SELECT 2'), [2]);
    $dbh->{ReadOnly} = 0;
    $dbh->{LongReadLen} = 123456;
    check('LongReadLen read back', $dbh->{LongReadLen}, 123456);
    $dbh->{LongReadLen} = 1 << 20;
    $dbh->{odbc_query_timeout} = 7;
    my $sth = $dbh->prepare('SELECT 1');
    check('odbc_query_timeout reaches the statement', $sth->{odbc_query_timeout}, 7);
    $sth->execute;
    check('NUM_OF_FIELDS', $sth->{NUM_OF_FIELDS}, 1);
    $sth->finish;
    # DBI describes a prepared statement before it runs (SQLNumResultCols after SQLPrepare).
    $sth = $dbh->prepare('SELECT ?, ?');
    check('NUM_OF_PARAMS before execute', eval { $sth->{NUM_OF_PARAMS} } // 'state ' . ($sth->state // ''), 2);
    check('NUM_OF_FIELDS before execute', eval { $sth->{NUM_OF_FIELDS} } // 'state ' . ($sth->state // ''), 2);
    undef $sth;
    $dbh->disconnect;
});

group('parameters of every type', sub {
    my $dbh = connect_to('qnodbc');
    my @cases = (
        ['integer', 42, SQL_INTEGER, '42'],
        ['negative integer', -7, SQL_INTEGER, '-7'],
        ['bigint', '1099511627777', SQL_BIGINT, '1099511627777'],
        ['double', 1.25, SQL_DOUBLE, '1.25'],
        # DBD::ODBC binds SQL_DECIMAL and SQL_NUMERIC with DecimalDigits 0; the
        # driver keeps every digit sent rather than cut the fraction.
        ['decimal 12.30', '12.30', SQL_DECIMAL, '12.30'],
        ['numeric 12', '12', SQL_NUMERIC, '12'],
        ['text 12.30', '12.30', SQL_VARCHAR, '12.30'],
        ['varchar', 'plain', SQL_VARCHAR, 'plain'],
        ['empty varchar', '', SQL_VARCHAR, ''],
        ['varchar UTF-8', "h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", SQL_VARCHAR,
         "h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"],
        ['varbinary', "\x00\xff\x10", SQL_VARBINARY, "\x00\xff\x10"],
        ['date', '2024-02-29', SQL_TYPE_DATE, '2024-02-29'],
        ['time', '13:14:15', SQL_TYPE_TIME, '13:14:15'],
        ['timestamp', '2001-02-03 04:05:06', SQL_TYPE_TIMESTAMP, '2001-02-03 04:05:06'],
        ['NULL as varchar', undef, SQL_VARCHAR, undef],
        ['NULL as integer', undef, SQL_INTEGER, undef],
        ['untyped', 'abc', undef, 'abc'],
        ['long varchar 300000 bytes', $long_text, SQL_LONGVARCHAR, $long_text],
        ['long text untyped', $long_text, undef, $long_text],
        ['long varbinary 100 KiB', $long_bytes, SQL_LONGVARBINARY, $long_bytes],
    );
    for my $case (@cases) {
        my ($name, $value, $type, $want) = @$case;
        my $got = eval {
            my $sth = $dbh->prepare('SELECT ?');
            $sth->bind_param(1, $value, defined $type ? {TYPE => $type} : ());
            $sth->execute;
            my $row = $sth->fetchrow_arrayref;
            $sth->finish;
            $row->[0];
        };
        $got = 'state ' . $dbh->state if $@;
        check("SELECT ? with $name", $got, $want);
    }
    my @expressions = (
        # The library's string functions count bytes of UTF-8 and change the
        # case of A-Z and a-z only (their documented contract).
        ['SELECT {fn UCASE(?)}', ["h\xc3\xa9llo"], "H\xc3\xa9LLO"],
        ['SELECT {fn LENGTH(?)}', ["\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80"], 10],
        ['SELECT ? || ?', ["\xc3\xa9", "\xf0\x9f\x98\x80"], "\xc3\xa9\xf0\x9f\x98\x80"],
        ['SELECT ? + 1', [41], 42],
        ['SELECT {fn LENGTH(?)}', [$long_text], length($long_text)],
        ['SELECT {fn IFNULL(?, \'none\')}', [undef], 'none'],
        # A text is no date for YEAR (07006); a timestamp parameter is.
        ['SELECT {fn YEAR(?)}', ['1999-12-31 23:59:00'], 'state 07006'],
    );
    for my $case (@expressions) {
        my ($sql, $params, $want) = @$case;
        my $rows = rows_or_state($dbh, $sql, @$params);
        check("$sql " . show($params), ref $rows ? $rows->[0][0] : $rows, $want);
    }
    $dbh->disconnect;
});

group('results of every type', sub {
    my $dbh = connect_to('qnodbc');
    my $sth = $dbh->prepare(
        "SELECT 42 AS i, 9000000000 AS big, 2.5e0 AS f, 12345678.30 AS n, 'text' AS s, X'00FF10' AS b, "
        . "{d '2024-02-29'} AS d, {t '13:14:15'} AS t, {ts '2001-02-03 04:05:06.5'} AS ts, NULL AS z");
    $sth->execute;
    my $row = $sth->fetchrow_hashref('NAME_lc');
    # A decimal literal of fewer than 7 digits on each side of the point is a
    # double (the library's literal rule); a longer one is exact. A timestamp
    # reads with its fraction's own digits.
    my %want = (i => 42, big => 9000000000, f => 2.5, n => '12345678.30', s => 'text', b => "\x00\xff\x10",
                d => '2024-02-29', t => '13:14:15', ts => '2001-02-03 04:05:06.5', z => undef);
    check("column $_", $row->{$_}, $want{$_}) for sort keys %want;
    my %type = map { lc($sth->{NAME}[$_]) => [$sth->{TYPE}[$_], $sth->{PRECISION}[$_], $sth->{SCALE}[$_]] }
               0 .. $sth->{NUM_OF_FIELDS} - 1;
    # The literal's precision is its digits and two more (the library's rule).
    check('TYPE, PRECISION, SCALE of 12345678.30', $type{n}, [SQL_NUMERIC, 12, 2]);
    check('TYPE of 42', $type{i}[0], SQL_INTEGER);
    check('TYPE of a date', $type{d}[0], SQL_TYPE_DATE);
    check('TYPE of a text and its size', [@{$type{s}}[0, 1]], [SQL_VARCHAR, 4]);
    check('NULLABLE of NULL', $sth->{NULLABLE}[9], 1);
    $sth->finish;
    # Texts in UTF-8, as literals and as results of functions.
    my $rows = rows_or_state($dbh,
        "VALUES ('\xc3\xa9'), ('\xe6\x97\xa5\xe6\x9c\xac'), ('\xf0\x9f\x98\x80'), ({fn UCASE('\xc3\xa9t\xc3\xa9')})");
    check('UTF-8 texts', ref $rows ? [map { $_->[0] } @$rows] : $rows,
          ["\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80", "\xc3\xa9T\xc3\xa9"]);
    check('several rows', rows_or_state($dbh, "VALUES (1, 'one'), (2, NULL)"), [[1, 'one'], [2, undef]]);
    # A VALUES column is as wide as its longest row: DBI binds a buffer of that size.
    check('texts of different lengths', rows_or_state($dbh, "VALUES ('a'), ('abcdef')"), [['a'], ['abcdef']]);
    $dbh->disconnect;
});

group('long data', sub {
    my $dbh = connect_to('qnodbc');
    my $expected = 'abc' x 100000;
    check('long result under LongReadLen', rows_or_state($dbh, "SELECT {fn REPEAT('abc', 100000)}, 7"),
          [[$expected, 7]]);
    my $wide = "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80" x 50000;
    check('long UTF-8 result', rows_or_state($dbh, "SELECT {fn REPEAT('\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80', 50000)}"),
          [[$wide]]);
    # Past LongReadLen a long column is an error unless LongTruncOk, then a prefix.
    $dbh->{LongReadLen} = 1000;
    my $sth = $dbh->prepare("SELECT {fn REPEAT('abc', 100000)}");
    $sth->execute;
    my $row = eval { $sth->fetchrow_arrayref };
    check('fetch past LongReadLen without LongTruncOk: state', $row ? 'fetched' : $sth->state, '01004');
    $sth->finish;
    $sth = $dbh->prepare("SELECT {fn REPEAT('abc', 100000)}", {LongTruncOk => 1});
    $sth->{LongTruncOk} = 1;
    $sth->execute;
    $row = $sth->fetchrow_arrayref;
    # DBD::ODBC hands out the bound buffer of LongReadLen + 1 bytes; the text
    # it holds is the value's first LongReadLen bytes.
    check('fetch past LongReadLen with LongTruncOk', substr($row->[0], 0, 1000), substr($expected, 0, 1000));
    $sth->finish;
    # Pieces read by SQLGetData through odbc_lob_read.
    $sth = $dbh->prepare("SELECT {fn REPEAT('abc', 100000)}, 5");
    $sth->execute;
    $sth->bind_col(1, undef, {TreatAsLOB => 1});
    $sth->fetch;
    my ($text, $piece, $pieces) = ('', '', 0);
    while (my $n = $sth->odbc_lob_read(1, \$piece, 65536)) {
        $text .= $piece;
        $pieces++;
    }
    check('odbc_lob_read pieces', $pieces, 5);
    check('odbc_lob_read text', $text, $expected);
    $sth->finish;
    $dbh->disconnect;
});

group('errors and states', sub {
    my $dbh = connect_to('qnodbc');
    for my $case (['SELECT 1 +', [], '42000'], ['SELEKT 1', [], 'HYC00'],
                  ['SELECT {fn NOPE(1)}', [], '42000'], ['SELECT 1 / 0', [], '22012'],
                  ['SELECT 1 / ?', [0], '22012'], ['SELECT {fn MOD(?, 0)}', [5], '22012'],
                  ['SELECT ?', [], '07002']) {
        my ($sql, $params, $want) = @$case;
        my $rows = rows_or_state($dbh, $sql, @$params);
        check("state of $sql", ref $rows ? 'no error' : $rows, "state $want");
    }
    # A date literal that names no day is an error (22007, 22008 or 42000), never a value.
    my $rows = rows_or_state($dbh, "SELECT {d '2023-02-29'}");
    check("{d '2023-02-29'} is an error", (!ref $rows && $rows =~ /^state (22007|22008|42000)$/) ? 'an error' : $rows,
          'an error');
    eval { $dbh->do('SELECT 1 / 0') };
    check('err is set', defined $DBI::err && $DBI::err ? 1 : 0, 1);
    check('errstr names the state', ($DBI::errstr // '') =~ /22012/ ? 1 : 0, 1);
    check('state', $DBI::state, '22012');
    # The handle answers after an error; without RaiseError the call returns false.
    check('answers after an error', $dbh->selectrow_arrayref('SELECT 3'), [3]);
    local $dbh->{RaiseError} = 0;
    check('prepare of a syntax error returns false',
          (eval { my $s = $dbh->prepare('SELECT 1 +'); $s && $s->execute } ? 1 : 0), 0);
    $dbh->disconnect;
});

group('execute_array', sub {
    my $dbh = connect_to('qnodbc');
    for my $array_operations (0, 1) {
        local $dbh->{odbc_array_operations} = $array_operations;
        my $label = "odbc_array_operations=$array_operations";
        my $sth = $dbh->prepare('VALUES (?, ?)');
        my @status;
        my $tuples = eval {
            $sth->execute_array({ArrayTupleStatus => \@status}, [1, 2, 3], ['a', "\xc3\xa9", undef])
        };
        check("$label execute_array tuples", $tuples, 3);
        check("$label execute_array statuses", scalar(grep { !ref $_ } @status), 3);
        $sth = $dbh->prepare('SELECT 10 / ?');
        @status = ();
        $tuples = eval { $sth->execute_array({ArrayTupleStatus => \@status}, [1, 0, 2]) };
        check("$label execute_array with a failing row returns undef", $tuples, undef);
        # With the driver's arrays DBD::ODBC marks the row from the parameter
        # status array, with a state of its own; row by row it has the record.
        check("$label the failing row's status is an error",
              ref $status[1] ? ($array_operations || $status[1][2] eq '22012' ? 1 : show($status[1])) : 0,
              1);
        check("$label the other rows succeed", (!ref $status[0] && !ref $status[2]) ? 1 : 0, 1);
        check("$label answers afterwards", $dbh->selectrow_arrayref('SELECT ?', undef, 5), [5]);
    }
    $dbh->disconnect;
});

if ($failed) {
    print "DBI: $failed failed checks\n";
    exit 1;
}
print "DBI: all checks passed\n";
