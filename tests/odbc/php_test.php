<?php
// The driver as a PHP application meets it: the odbc_* functions and
// PDO_ODBC. Run by php_test.sh, which registers the driver in a temporary
// ODBCSYSINI and passes the driver library's path as the first argument.
// Every check prints one FAIL line when it does not hold; exit status 1 if any failed.

$driver = $argv[1] ?? exit("usage: php_test.php DRIVER_PATH\n");
require __DIR__ . '/client_check.php';

function last_warning() {
    global $warnings;
    return $warnings ? end($warnings) : '';
}

// 300,000 characters of one, two, three and four bytes in UTF-8.
$long_text = str_repeat("h\u{e9}llo \u{65e5}\u{672c} \u{1f600} x", 25000);
$long_bytes = '';
for ($i = 0; $i < 100 * 1024; $i++) $long_bytes .= chr($i % 256);

// ---------------------------------------------------------------- odbc_*
// PHP's odbc extension is an ODBC 2 application: it never sets
// SQL_ATTR_ODBC_VERSION and calls SQLError, SQLTransact and
// SQLSetConnectOption, so the driver answers with ODBC 2 column names
// (TABLE_QUALIFIER, PRECISION) and ODBC 2 states (37000 for a syntax error).

group('odbc connecting', function () use ($driver) {
    foreach ([['qnodbc', 'report_user', 'sales'],
              ["DRIVER={{$driver}};UID=clerk;Database=orders", 'clerk', 'orders'],
              ['DSN=qnodbc;UID=auditor', 'auditor', 'sales']] as [$dsn, $user, $database]) {
        $conn = odbc_connect($dsn, '', '');
        check("odbc_connect $dsn", $conn !== false, true);
        if (!$conn) continue;
        $r = odbc_exec($conn, 'SELECT {fn USER()} AS u, {fn DATABASE()} AS d');
        check("odbc_connect $dsn: user and database", $r ? odbc_fetch_array($r) : odbc_error(),
              ['u' => $user, 'd' => $database]);
        odbc_close($conn);
    }
    check('odbc_connect to a missing data source', @odbc_connect('no_such_source', '', ''), false);
    check('odbc_error after a failed connect', odbc_error(), 'IM002');
});

group('odbc information', function () {
    $conn = odbc_connect('qnodbc', '', '');
    $r = odbc_gettypeinfo($conn);
    $types = [];
    while ($row = odbc_fetch_array($r)) $types[(int)$row['DATA_TYPE']] = $row;
    foreach ([[4, 'INTEGER', '10'], [12, 'VARCHAR', '65536'], [93, 'TIMESTAMP', '29'], [-1, 'LONG VARCHAR', '2147483647']]
             as [$type, $name, $size]) {
        check("odbc_gettypeinfo row of $type", isset($types[$type]) ? [$types[$type]['TYPE_NAME'], $types[$type]['PRECISION']]
                                                                   : null, [$name, $size]);
    }
    $r = odbc_gettypeinfo($conn, 91);
    $row = odbc_fetch_array($r);
    check('odbc_gettypeinfo of DATE', $row ? [$row['TYPE_NAME'], $row['LITERAL_PREFIX'], $row['LITERAL_SUFFIX']] : null,
          ['DATE', "{d '", "'}"]);
    $r = odbc_tables($conn);
    check('odbc_tables: columns', $r ? [odbc_field_name($r, 1), odbc_field_name($r, 3), odbc_field_name($r, 5)] : null,
          ['TABLE_QUALIFIER', 'TABLE_NAME', 'REMARKS']);
    check('odbc_tables: no rows', $r ? odbc_fetch_row($r) : null, false);
    check('odbc_autocommit read back', odbc_autocommit($conn), 1);
    check('odbc_autocommit off', odbc_autocommit($conn, false), true);
    check('odbc_autocommit off read back', odbc_autocommit($conn), 0);
    check('odbc_commit', odbc_commit($conn), true);
    check('odbc_rollback', odbc_rollback($conn), true);
    odbc_autocommit($conn, true);
    odbc_close($conn);
});

group('odbc results and fields', function () use ($long_text) {
    $conn = odbc_connect('qnodbc', '', '');
    // A decimal literal of fewer than 7 digits on each side of the point is a
    // double (the library's literal rule); a longer one is exact. A timestamp
    // reads with its fraction's own digits.
    $r = odbc_exec($conn, "SELECT 42 AS i, 9000000000 AS big, 2.5e0 AS f, 12345678.30 AS n, 'text' AS s, "
        . "X'00FF10' AS b, {d '2024-02-29'} AS d, {t '13:14:15'} AS t, {ts '2001-02-03 04:05:06.5'} AS ts, NULL AS z");
    check('odbc_num_fields', odbc_num_fields($r), 10);
    $fields = [];
    for ($i = 1; $i <= 10; $i++)
        $fields[odbc_field_name($r, $i)] = [odbc_field_type($r, $i), odbc_field_len($r, $i), odbc_field_scale($r, $i)];
    check('odbc_field_type/len/scale of 42', $fields['i'], ['INTEGER', 10, 0]);
    // The literal's precision is its digits and two more (the library's rule).
    check('odbc_field_type/len/scale of 12345678.30', $fields['n'], ['NUMERIC', 12, 2]);
    check('odbc_field_type/len of a text', array_slice($fields['s'], 0, 2), ['VARCHAR', 4]);
    check('odbc_field_type of a date', $fields['d'][0], 'DATE');
    check('odbc_field_type of a timestamp', $fields['ts'][0], 'TIMESTAMP');
    odbc_binmode($r, ODBC_BINMODE_RETURN);
    check('odbc_fetch_array of every type', odbc_fetch_array($r),
          ['i' => '42', 'big' => '9000000000', 'f' => '2.5', 'n' => '12345678.30', 's' => 'text', 'b' => "\x00\xff\x10",
           'd' => '2024-02-29', 't' => '13:14:15', 'ts' => '2001-02-03 04:05:06.5', 'z' => null]);
    $r = odbc_exec($conn, "VALUES (1, '\u{e9}'), (2, '\u{65e5}\u{672c}'), (3, '\u{1f600}'), (4, {fn UCASE('h\u{e9}llo')})");
    $rows = [];
    while ($r && ($row = odbc_fetch_array($r))) $rows[] = array_values($row);
    check('UTF-8 texts row by row', $rows,
          [['1', "\u{e9}"], ['2', "\u{65e5}\u{672c}"], ['3', "\u{1f600}"], ['4', "H\u{e9}LLO"]]);
    // A VALUES column is as wide as its longest row: PHP binds a buffer of that size.
    $r = odbc_exec($conn, "VALUES ('a'), ('abcdef')");
    $rows = [];
    while ($r && ($row = odbc_fetch_array($r))) $rows[] = array_values($row);
    check('texts of different lengths', $rows, [['a'], ['abcdef']]);
    // A long result read by odbc_result with a long read length, and in pieces.
    $r = odbc_exec($conn, "SELECT {fn REPEAT('abc', 100000)} AS r, 7 AS after");
    odbc_longreadlen($r, 400000);
    odbc_fetch_row($r);
    check('odbc_result of a long value', odbc_result($r, 1), str_repeat('abc', 100000));
    check('odbc_result after a long value', odbc_result($r, 2), '7');
    $r = odbc_exec($conn, "SELECT {fn REPEAT('abc', 100000)} AS r");
    odbc_longreadlen($r, 1000);
    odbc_fetch_row($r);
    // The buffer of odbc_longreadlen bytes holds the value's first bytes and
    // the terminator ODBC writes after them.
    check('odbc_result cut at odbc_longreadlen', substr(odbc_result($r, 1), 0, 999),
          substr(str_repeat('abc', 100000), 0, 999));
    odbc_close($conn);
});

group('odbc parameters', function () use ($long_text, $long_bytes) {
    $conn = odbc_connect('qnodbc', '', '');
    $cases = [
        ['SELECT ?', [42], '42'],
        ['SELECT ? + 1', [41], '42'],
        ['SELECT ?', ['12.30'], '12.30'],
        ['SELECT ?', ["h\u{e9}llo \u{65e5}\u{672c} \u{1f600}"], "h\u{e9}llo \u{65e5}\u{672c} \u{1f600}"],
        // The library's string functions count bytes of UTF-8 and change the
        // case of A-Z and a-z only (their documented contract).
        ['SELECT {fn UCASE(?)}', ["h\u{e9}llo"], "H\u{e9}LLO"],
        ['SELECT {fn LENGTH(?)}', ["\u{65e5}\u{672c}\u{1f600}"], '10'],
        ['SELECT ?', [null], null],
        ['SELECT ?, ?', ['a', 'b'], 'a'],
        ['SELECT {fn LENGTH(?)}', [$long_text], (string)strlen($long_text)],
        // odbc_execute binds the result as described before it runs: a marker's
        // column is a VARCHAR of 65,536 characters, so a longer text is cut
        // there (PDO reads long values whole, below).
        ['SELECT ?', [substr($long_text, 0, 60000)], substr($long_text, 0, 60000)],
        ['SELECT ?', [$long_bytes], $long_bytes],
    ];
    foreach ($cases as [$sql, $params, $want]) {
        $s = odbc_prepare($conn, $sql);
        $ok = $s && odbc_execute($s, $params);
        if ($ok) {
            odbc_longreadlen($s, 1 << 20);
            odbc_binmode($s, ODBC_BINMODE_RETURN);
            odbc_fetch_row($s);
            $got = odbc_result($s, 1);
        } else {
            $got = 'error ' . odbc_error($conn) . ' ' . last_warning();
        }
        check("odbc_execute $sql " . show(array_map(fn($p) => is_string($p) ? substr($p, 0, 20) : $p, $params)),
              $got, $want);
    }
    // One prepared statement executed again with other values.
    $s = odbc_prepare($conn, 'SELECT ? * 2');
    $got = [];
    foreach ([1, 2, 3] as $v) {
        if ($s && odbc_execute($s, [$v]) && odbc_fetch_row($s)) $got[] = odbc_result($s, 1);
        else $got[] = 'error ' . odbc_error($conn);
    }
    check('odbc_execute re-executed', $got, ['2', '4', '6']);
    odbc_close($conn);
});

group('odbc errors', function () {
    $conn = odbc_connect('qnodbc', '', '');
    foreach ([['SELECT 1 +', '37000'], ['SELEKT 1', 'S1C00'], ['SELECT {fn NOPE(1)}', '37000'],
              ['SELECT 1 / 0', '22012'], ['SELECT {fn MOD(5, 0)}', '22012']] as [$sql, $state]) {
        $r = odbc_exec($conn, $sql);
        if ($r) odbc_fetch_row($r);
        check("odbc_error of $sql", $r === false ? odbc_error($conn) : 'no error', $state);
    }
    // A date literal that names no day is an error, never a value (22007, 22008 or a syntax error).
    $r = odbc_exec($conn, "SELECT {d '2023-02-29'}");
    $state = $r === false ? odbc_error($conn) : 'no error, ' . (odbc_fetch_row($r) ? odbc_result($r, 1) : '');
    check("odbc_error of {d '2023-02-29'}", in_array($state, ['22007', '22008', '37000'], true), true);
    if (!in_array($state, ['22007', '22008', '37000'], true)) echo "  ({d '2023-02-29'} gave $state)\n";
    odbc_exec($conn, 'SELECT 1 / 0');
    check('odbc_errormsg names the driver', str_contains(odbc_errormsg($conn), 'ODBC'), true);
    $r = odbc_exec($conn, 'SELECT 3');
    check('answers after an error', $r && odbc_fetch_row($r) ? odbc_result($r, 1) : null, '3');
    odbc_close($conn);
});

// ---------------------------------------------------------------- PDO_ODBC

// PDO's default (the driver manager's cursor library "if needed") stops the
// process inside that library on the first fetch; PDO is told to use the
// driver's own forward-only cursors.
function pdo($dsn = 'odbc:qnodbc') {
    return new PDO($dsn, null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
                                      PDO::ODBC_ATTR_USE_CURSOR_LIBRARY => PDO::ODBC_SQL_USE_DRIVER]);
}

// The first column of the first row, or the SQLSTATE of the exception raised.
function pdo_value($db, $sql, $bind = []) {
    try {
        $s = $db->prepare($sql);
        foreach ($bind as $i => [$value, $type]) $s->bindValue($i + 1, $value, $type);
        $s->execute();
        return $s->fetchColumn();
    } catch (PDOException $e) {
        return 'state ' . ($e->errorInfo[0] ?? $e->getCode());
    }
}

group('PDO connecting', function () use ($driver) {
    foreach ([['odbc:qnodbc', 'report_user', 'sales'],
              ["odbc:DRIVER={{$driver}};UID=clerk;Database=orders", 'clerk', 'orders'],
              ['odbc:DSN=qnodbc;UID=auditor', 'auditor', 'sales']] as [$dsn, $user, $database]) {
        $db = pdo($dsn);
        check("PDO $dsn: user and database",
              $db->query('SELECT {fn USER()} AS u, {fn DATABASE()} AS d')->fetch(PDO::FETCH_ASSOC),
              ['u' => $user, 'd' => $database]);
    }
    try {
        pdo('odbc:no_such_source');
        check('PDO to a missing data source', 'connected', 'IM002');
    } catch (PDOException $e) {
        check('PDO to a missing data source: the message has IM002', str_contains($e->getMessage(), 'IM002'), true);
    }
});

group('PDO attributes', function () {
    $db = pdo();
    check('ATTR_DRIVER_NAME', $db->getAttribute(PDO::ATTR_DRIVER_NAME), 'odbc');
    check('ATTR_ERRMODE read back', $db->getAttribute(PDO::ATTR_ERRMODE), PDO::ERRMODE_EXCEPTION);
    check('ATTR_AUTOCOMMIT read back', (bool)$db->getAttribute(PDO::ATTR_AUTOCOMMIT), true);
    check('beginTransaction', $db->beginTransaction(), true);
    check('inTransaction', $db->inTransaction(), true);
    check('a statement inside a transaction', $db->query('SELECT 5')->fetchColumn(), '5');
    check('commit', $db->commit(), true);
    check('beginTransaction again', $db->beginTransaction(), true);
    check('rollBack', $db->rollBack(), true);
    $db->setAttribute(PDO::ATTR_AUTOCOMMIT, false);
    check('ATTR_AUTOCOMMIT off read back', (bool)$db->getAttribute(PDO::ATTR_AUTOCOMMIT), false);
    $db->setAttribute(PDO::ATTR_AUTOCOMMIT, true);
});

group('PDO parameters', function () use ($long_text, $long_bytes) {
    $db = pdo();
    $stream = fopen('php://memory', 'w+b');
    fwrite($stream, $long_bytes);
    rewind($stream);
    $cases = [
        ['PARAM_INT 42', 'SELECT ?', [[42, PDO::PARAM_INT]], '42'],
        ['PARAM_INT arithmetic', 'SELECT ? + 1', [[41, PDO::PARAM_INT]], '42'],
        ['PARAM_STR', 'SELECT ?', [['plain', PDO::PARAM_STR]], 'plain'],
        ['PARAM_STR 12.30', 'SELECT ?', [['12.30', PDO::PARAM_STR]], '12.30'],
        ['PARAM_STR UTF-8', 'SELECT ?', [["h\u{e9}llo \u{65e5}\u{672c} \u{1f600}", PDO::PARAM_STR]],
         "h\u{e9}llo \u{65e5}\u{672c} \u{1f600}"],
        ['PARAM_STR UCASE', 'SELECT {fn UCASE(?)}', [["h\u{e9}llo", PDO::PARAM_STR]], "H\u{e9}LLO"],
        ['PARAM_NULL', 'SELECT ?', [[null, PDO::PARAM_NULL]], null],
        ['PARAM_NULL in IFNULL', "SELECT {fn IFNULL(?, 'none')}", [[null, PDO::PARAM_NULL]], 'none'],
        ['PARAM_BOOL', 'SELECT ?', [[true, PDO::PARAM_BOOL]], '1'],
        ['PARAM_STR long text', 'SELECT ?', [[$long_text, PDO::PARAM_STR]], $long_text],
        ['PARAM_LOB string', 'SELECT ?', [[$long_text, PDO::PARAM_LOB]], $long_text],
        ['PARAM_LOB stream', 'SELECT ?', [[$stream, PDO::PARAM_LOB]], $long_bytes],
        ['two parameters', 'SELECT ? || ?', [['a', PDO::PARAM_STR], ["\u{e9}", PDO::PARAM_STR]], "a\u{e9}"],
    ];
    foreach ($cases as [$name, $sql, $bind, $want]) check("PDO $name", pdo_value($db, $sql, $bind), $want);
    // One prepared statement re-executed with execute(array) and with bound values.
    $got = [];
    try {
        $s = $db->prepare('SELECT ? * 2');
        foreach ([1, 2, 3] as $v) {
            $s->execute([$v]);
            $got[] = $s->fetchColumn();
            $s->closeCursor();
        }
    } catch (PDOException $e) {
        $got[] = 'state ' . $e->errorInfo[0];
    }
    check('PDO re-executed prepared statement', $got, ['2', '4', '6']);
    $got = [];
    try {
        $s = $db->prepare('VALUES (?, ?)');
        foreach ([[1, 'a'], [2, "\u{e9}"], [3, null]] as [$n, $t]) {
            $s->bindValue(1, $n, PDO::PARAM_INT);
            $s->bindValue(2, $t, $t === null ? PDO::PARAM_NULL : PDO::PARAM_STR);
            $s->execute();
            $got[] = $s->fetch(PDO::FETCH_NUM);
        }
    } catch (PDOException $e) {
        $got[] = 'state ' . $e->errorInfo[0];
    }
    check('PDO VALUES (?, ?) re-executed with bindValue', $got, [['1', 'a'], ['2', "\u{e9}"], ['3', null]]);
});

// Every row of a query in the given fetch mode, or the SQLSTATE it failed with.
function pdo_rows($db, $sql, $mode) {
    try {
        return $db->query($sql)->fetchAll($mode);
    } catch (PDOException $e) {
        return 'state ' . ($e->errorInfo[0] ?? $e->getCode()) . ' ' . $e->getMessage();
    }
}

group('PDO results', function () {
    $db = pdo();
    check('fetchAll FETCH_NUM', pdo_rows($db, "VALUES (1, 'one'), (2, 'two'), (3, NULL)", PDO::FETCH_NUM),
          [['1', 'one'], ['2', 'two'], ['3', null]]);
    check('fetchAll FETCH_ASSOC', pdo_rows($db, "SELECT 12345678.30 AS n, {d '2024-02-29'} AS d, {ts '2001-02-03 04:05:06.5'} AS ts",
                                           PDO::FETCH_ASSOC),
          [['n' => '12345678.30', 'd' => '2024-02-29', 'ts' => '2001-02-03 04:05:06.5']]);
    check('fetchAll FETCH_COLUMN', pdo_rows($db, 'VALUES (1), (2), (3)', PDO::FETCH_COLUMN), ['1', '2', '3']);
    check('UTF-8 texts', pdo_rows($db, "VALUES ('\u{e9}'), ('\u{65e5}\u{672c}'), ('\u{1f600}')", PDO::FETCH_COLUMN),
          ["\u{e9}", "\u{65e5}\u{672c}", "\u{1f600}"]);
    $s = $db->query("SELECT 42 AS i, 'text' AS s");
    check('columnCount', $s->columnCount(), 2);
    $meta = $s->getColumnMeta(1);
    check('getColumnMeta name', $meta['name'] ?? null, 's');
    $s->closeCursor();
    // Long values come back whole; PDO reads them unbound, in pieces, with SQLGetData.
    check('long result', pdo_rows($db, "SELECT {fn REPEAT('abc', 100000)}", PDO::FETCH_COLUMN), [str_repeat('abc', 100000)]);
    check('long UTF-8 result', pdo_rows($db, "SELECT {fn REPEAT('\u{e9}\u{65e5}\u{1f600}', 50000)}", PDO::FETCH_COLUMN),
          [str_repeat("\u{e9}\u{65e5}\u{1f600}", 50000)]);
    // PDO reads every column as SQL_C_CHAR, and ODBC gives a binary as
    // SQL_C_CHAR in hexadecimal.
    check('long binary literal', pdo_rows($db, "SELECT X'" . str_repeat('00ff', 40000) . "'", PDO::FETCH_COLUMN),
          [str_repeat("00FF", 40000)]);
});

group('PDO errors', function () {
    $db = pdo();
    foreach ([['SELECT 1 +', '42000'], ['SELEKT 1', 'HYC00'], ['SELECT {fn NOPE(1)}', '42000'],
              ['SELECT 1 / 0', '22012']] as [$sql, $state]) {
        check("PDO state of $sql", pdo_value($db, $sql), "state $state");
    }
    $state = pdo_value($db, "SELECT {d '2023-02-29'}");
    check("PDO {d '2023-02-29'} is an error (22007, 22008 or 42000)",
          in_array($state, ['state 22007', 'state 22008', 'state 42000'], true) ? 'an error' : $state, 'an error');
    check('PDO state of a parameter that divides by zero', pdo_value($db, 'SELECT 1 / ?', [[0, PDO::PARAM_INT]]),
          'state 22012');
    try {
        $db->query('SELECT 1 / 0')->fetchAll();
    } catch (PDOException $e) {
        check('errorInfo has state, native code, message',
              [$e->errorInfo[0], is_int($e->errorInfo[1]), str_contains($e->errorInfo[2], 'SQLSTATE') ||
               str_contains($e->errorInfo[2], 'ODBC')], ['22012', true, true]);
        check('getCode is the state', $e->getCode(), '22012');
    }
    // Silent mode: the call returns false and errorInfo holds the state.
    $db->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_SILENT);
    $s = $db->query('SELECT 1 +');
    check('silent mode returns false', $s, false);
    check('silent mode errorInfo', $db->errorInfo()[0], '42000');
    check('answers after errors', $db->query('SELECT 3')->fetchColumn(), '3');
});

if ($failed) {
    echo "PHP: $failed failed checks\n";
    exit(1);
}
echo "PHP: all checks passed\n";
