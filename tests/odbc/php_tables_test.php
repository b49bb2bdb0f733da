<?php
// Tables on the SQLite or the PostgreSQL back end as a PHP application uses
// them: the odbc_* functions and PDO_ODBC. Run by php_tables_test.sh, which
// registers the driver and the data source qntables (Backend=sqlite) on a
// database file in a temporary directory, or by php_tables_pg_test.sh, which
// names a private PostgreSQL server in qntables (Backend=postgresql) and sets
// QN_TABLES_BACKEND=postgresql. Every check prints one FAIL line when it does
// not hold; exit status 1 if any failed.

require __DIR__ . '/client_check.php';

// Where the engines answer differently, each check takes the answer of the
// engine the data source names: PostgreSQL keeps exact numbers as their own
// type (SQLite needs the TEXT word in the declared type to keep the digits),
// keeps DECIMAL as NUMERIC and every binary type as bytea, pads CHAR(n)
// values with spaces and indexes its primary keys.
$pg = (getenv('QN_TABLES_BACKEND') ?: 'sqlite') === 'postgresql';
function char4($text) {
    global $pg;
    return $pg ? $text . str_repeat(' ', 4 - preg_match_all('/./su', $text)) : $text;
}

// SQLite's errors map to ODBC's 23000; PostgreSQL's own SQLSTATE is kept.
$violation = $pg ? ['primary key' => '23505', 'unique index' => '23505', 'not null' => '23502']
                 : ['primary key' => '23000', 'unique index' => '23000', 'not null' => '23000'];
$smile = "\u{1f600}";                                        // outside the BMP
$text2 = "caf\u{e9} \u{65e5}\u{672c} $smile";
$long_text = str_repeat("\u{e9}\u{65e5}{$smile}x", (1 << 20) / 10 + 1);   // over 1 MiB
$long_bytes = str_repeat(implode('', array_map('chr', range(0, 255))), 4097);   // over 1 MiB
// PDO sizes a CHAR(n) column's buffer by its n characters, which the blanks
// PostgreSQL pads a non-ASCII value with overflow (the peer driver truncates
// these the same way): CHAR(4) holds ASCII there.
$char2 = $pg ? char4('ab') : char4("\u{e9}\u{e8}");
$columns = ['id', 'i', 'g', 'd', 'n', 'm', 'c', 'v', 'dt', 'tm', 'ts', 'vb', 'bl', 'f'];
// Every value as the text both interfaces hand out; NULLs in the third row.
$rows = [
    ['1', '42', '9000000000', '2.5', '12.30', '-0.0001', 'abcd', 'plain', '2024-02-29', '23:59:58',
     '2001-02-03 04:05:06.123456', "\x00\x01\xff", "blob\x00", '1'],
    ['2', '-2147483648', '-9223372036854775808', '-1e+300', '-99999999.99', '12345678.1234',
     $char2, $text2, '0001-01-01', '00:00:00', '9999-12-31 23:59:59', '', '', '0'],
    ['3', null, null, null, null, null, null, 'nulls', null, null, null, null, null, null],
];

function create_items($run, $table) {
    global $pg;
    [$n, $m] = $pg ? ['NUMERIC(10,2)', 'DECIMAL(12,4)'] : ['NUMERIC TEXT(10,2)', 'DECIMAL TEXT(12,4)'];
    $run("CREATE TABLE $table (id INTEGER PRIMARY KEY, i INTEGER, g BIGINT, d DOUBLE, "
       . "n $n, m $m, c CHAR(4), v VARCHAR(40) NOT NULL, "
       . "dt DATE, tm TIME, ts TIMESTAMP, vb VARBINARY(16), bl BLOB, f BOOLEAN)");
    $run("CREATE UNIQUE INDEX {$table}_v ON $table (v)");
    // A TEXT column for the long text, which both interfaces read as a long
    // value; written as the engine takes it, and passed on as written.
    $binary = $pg ? 'BYTEA' : 'BLOB';
    $run("CREATE TABLE IF NOT EXISTS {$table}_docs (id INTEGER PRIMARY KEY, body TEXT, data $binary)");
}

// The scalar functions on the columns of row 1 (after its i became 43).
$functions = [['{fn UCASE(v)}', 'PLAIN'], ['{fn CONCAT(v, c)}', 'plainabcd'],
              ['{fn SUBSTRING(v, 2, 3)}', 'lai'], ['{fn ABS(i)}', '43'], ['{fn MOD(i, 5)}', '3'],
              ['{fn YEAR(dt)}', '2024'], ['{fn DAYOFMONTH(dt)}', '29'], ['{fn HOUR(tm)}', '23'],
              ['{fn IFNULL(n, 0)}', '12.30'], ['{fn LCASE(c)}', 'abcd']];

// ---------------------------------------------------------------- odbc_*
// PHP's odbc extension is an ODBC 2 application (see php_test.php): it binds
// every parameter as a text, so the binary columns are written by PDO below.

function odbc_rows($conn, $sql, $params = []) {
    $s = odbc_prepare($conn, $sql);
    if (!$s || !odbc_execute($s, $params)) return 'error ' . odbc_error($conn);
    odbc_longreadlen($s, 3 << 20);
    odbc_binmode($s, ODBC_BINMODE_RETURN);
    $rows = [];
    while (odbc_fetch_row($s)) {
        $row = [];
        for ($k = 1; $k <= odbc_num_fields($s); $k++) $row[] = odbc_result($s, $k);
        $rows[] = $row;
    }
    return $rows;
}

function odbc_count($conn, $sql, $params = []) {
    $s = odbc_prepare($conn, $sql);
    return $s && odbc_execute($s, $params) ? odbc_num_rows($s) : 'error ' . odbc_error($conn);
}

function odbc_catalog($r, $fields) {
    $rows = [];
    while ($r && ($row = odbc_fetch_array($r))) $rows[] = array_map(fn($f) => $row[$f], $fields);
    return $rows;
}

group('odbc tables', function () use ($rows, $columns, $functions, $long_text, $smile, $text2, $pg, $violation) {
    $conn = odbc_connect('qntables', '', '');
    create_items(fn($sql) => odbc_exec($conn, $sql) ?: throw new Exception(odbc_errormsg($conn)), 'items');
    $text_columns = array_values(array_diff($columns, ['vb', 'bl']));
    $insert = 'INSERT INTO items (' . implode(', ', $text_columns) . ') VALUES ('
            . implode(', ', array_fill(0, count($text_columns), '?')) . ')';
    foreach ($rows as $row) {
        $params = array_values(array_diff_key($row, [11 => 0, 12 => 0]));
        check("insert {$row[0]}", odbc_count($conn, $insert, $params), 1);
    }
    $select = 'SELECT ' . implode(', ', $text_columns) . ' FROM items ORDER BY id';
    check('rows back', odbc_rows($conn, $select),
          array_map(fn($row) => array_values(array_diff_key($row, [11 => 0, 12 => 0])), $rows));
    $r = odbc_exec($conn, 'SELECT * FROM items');
    $types = [];
    for ($k = 1; $k <= odbc_num_fields($r); $k++) $types[] = odbc_field_type($r, $k);
    check('odbc_field_type', $types, ['INTEGER', 'INTEGER', 'BIGINT', 'DOUBLE PRECISION', 'NUMERIC',
                                      $pg ? 'NUMERIC' : 'DECIMAL', 'CHAR', 'VARCHAR', 'DATE', 'TIME',
                                      'TIMESTAMP', $pg ? 'LONG VARBINARY' : 'VARBINARY',
                                      'LONG VARBINARY', 'BIT']);
    check('odbc_field_scale of n', odbc_field_scale($r, 5), 2);
    odbc_free_result($r);

    foreach ([['update two', 'UPDATE items SET i = i + 1 WHERE i IS NOT NULL', [], 2],
              ['update none', 'UPDATE items SET i = 0 WHERE id = ?', [99], 0],
              ['delete none', 'DELETE FROM items WHERE v = ?', ['missing'], 0]] as [$name, $sql, $params, $want]) {
        check("odbc_num_rows $name", odbc_count($conn, $sql, $params), $want);
    }
    check('after update', odbc_rows($conn, 'SELECT i FROM items ORDER BY id'), [['43'], ['-2147483647'], [null]]);

    // One statement executed for many rows.
    $s = odbc_prepare($conn, 'INSERT INTO items (id, v, n) VALUES (?, ?, ?)');
    $done = [];
    foreach (range(0, 4) as $k) $done[] = odbc_execute($s, [10 + $k, "many $k", "$k.25"]);
    check('re-executed inserts', $done, array_fill(0, 5, true));
    check('re-executed rows', odbc_rows($conn, 'SELECT id, v, n FROM items WHERE id >= 10 ORDER BY id'),
          array_map(fn($k) => [(string)(10 + $k), "many $k", "$k.25"], range(0, 4)));
    check('delete many', odbc_count($conn, 'DELETE FROM items WHERE id >= 10'), 5);

    // Autocommit off: one transaction rolled back, one committed, seen from
    // a second connection.
    $other = odbc_connect('qntables', '', '', SQL_CUR_USE_DRIVER);
    $tx = odbc_connect('qntables', '', '', SQL_CUR_USE_DRIVER);
    odbc_autocommit($tx, false);
    odbc_count($tx, 'INSERT INTO items (id, v) VALUES (?, ?)', [20, 'rolled back']);
    odbc_count($tx, 'DELETE FROM items WHERE id = 1');
    check('inside the transaction', odbc_rows($tx, 'SELECT COUNT(*) FROM items'), [['3']]);
    check('odbc_rollback', odbc_rollback($tx), true);
    check('after rollback', odbc_rows($other, 'SELECT id FROM items ORDER BY id'), [['1'], ['2'], ['3']]);
    odbc_count($tx, 'INSERT INTO items (id, v) VALUES (?, ?)', [21, 'committed']);
    check('odbc_commit', odbc_commit($tx), true);
    check('after commit', odbc_rows($other, 'SELECT v FROM items WHERE id = 21'), [['committed']]);
    odbc_count($tx, 'DELETE FROM items WHERE id = 21');
    odbc_commit($tx);
    odbc_close($tx);
    odbc_close($other);

    // The catalog, with the ODBC 2 column names.
    check('odbc_tables', odbc_catalog(odbc_tables($conn, null, null, 'items', 'TABLE'), ['TABLE_NAME', 'TABLE_TYPE']),
          [['items', 'TABLE']]);
    $c = odbc_catalog(odbc_columns($conn, null, null, 'items'), ['COLUMN_NAME', 'DATA_TYPE', 'TYPE_NAME', 'PRECISION', 'NULLABLE']);
    check('odbc_columns names', array_column($c, 0), $columns);
    // The datetime types keep their ODBC 3 codes, as odbc_gettypeinfo's do.
    check('odbc_columns DATA_TYPE', array_column($c, 1),
          ['4', '4', '-5', '8', '2', $pg ? '2' : '3', '1', '12', '91', '92', '93', $pg ? '-4' : '-3',
           '-4', '-7']);
    check('odbc_columns TYPE_NAME', array_column($c, 2), $pg
          ? ['int4', 'int4', 'int8', 'float8', 'numeric', 'numeric', 'bpchar', 'varchar', 'date',
             'time', 'timestamp', 'bytea', 'bytea', 'bool']
          : ['INTEGER', 'INTEGER', 'BIGINT', 'DOUBLE', 'NUMERIC(10,2)', 'DECIMAL(12,4)', 'CHAR(4)',
             'VARCHAR(40)', 'DATE', 'TIME', 'TIMESTAMP', 'VARBINARY(16)', 'BLOB', 'BOOLEAN']);
    check('odbc_columns PRECISION', array_column($c, 3), $pg
          ? ['10', '10', '19', '15', '10', '12', '4', '40', '10', '8', '26', '1073741823', '1073741823', '1']
          : ['10', '10', '19', '15', '10', '12', '4', '40', '10', '8', '29', '16', '2147483647', '1']);
    check('odbc_columns NULLABLE', array_column($c, 4), ['0', '1', '1', '1', '1', '1', '1', '0', '1', '1', '1', '1', '1', '1']);
    // PHP hands an empty schema to these two calls, which ODBC reads as "tables
    // without a schema": on PostgreSQL the table's schema is named.
    $schema = $pg ? 'public' : null;
    check('odbc_primarykeys', odbc_catalog(odbc_primarykeys($conn, null, $schema, 'items'), ['COLUMN_NAME', 'KEY_SEQ']),
          [['id', '1']]);
    check('odbc_statistics', odbc_catalog(odbc_statistics($conn, null, $schema, 'items', SQL_INDEX_ALL, SQL_QUICK),
                                          ['TYPE', 'INDEX_NAME', 'NON_UNIQUE', 'COLUMN_NAME']),
          // SQL_TABLE_STAT, then SQL_INDEX_OTHER rows.
          array_merge([['0', null, null, null]], $pg ? [['3', 'items_pkey', '0', 'id']] : [],
                      [['3', 'items_v', '0', 'v']]));

    // A long text and texts beyond the BMP, both ways.
    check('long text in', odbc_count($conn, 'INSERT INTO items_docs (id, body) VALUES (?, ?)', [1, $long_text]), 1);
    check('long text back', odbc_rows($conn, 'SELECT body FROM items_docs WHERE id = 1'), [[$long_text]]);
    check('long text as a parameter', odbc_rows($conn, 'SELECT id FROM items_docs WHERE body = ?', [$long_text]), [['1']]);
    check('text beyond the BMP as a parameter', odbc_rows($conn, 'SELECT c, v FROM items WHERE v = ?', [$text2]),
          [[$rows[1][6], $text2]]);
    check('character outside the BMP', odbc_count($conn, 'UPDATE items SET c = ? WHERE id = 3', [$smile]), 1);
    check('character outside the BMP back', odbc_rows($conn, 'SELECT c FROM items WHERE id = 3'), [[char4($smile)]]);

    foreach ([['primary key', [1, 'again']], ['unique index', [40, 'plain']], ['not null', [41, null]]] as [$name, $params]) {
        check("violation $name", odbc_count($conn, 'INSERT INTO items (id, v) VALUES (?, ?)', $params), 'error ' . $violation[$name]);
    }
    foreach ($functions as [$expr, $want]) {
        check("odbc $expr", odbc_rows($conn, "SELECT $expr FROM items WHERE id = 1"), [[$want]]);
    }
    odbc_close($conn);
});

// ---------------------------------------------------------------- PDO_ODBC
// PDO's default (the driver manager's cursor library "if needed") stops the
// process inside that library on the first fetch; PDO is told to use the
// driver's own forward-only cursors.
function pdo() {
    return new PDO('odbc:qntables', null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
                                                 PDO::ODBC_ATTR_USE_CURSOR_LIBRARY => PDO::ODBC_SQL_USE_DRIVER]);
}

function pdo_rows($db, $sql, $params = []) {
    $s = $db->prepare($sql);
    $s->execute($params);
    return $s->fetchAll(PDO::FETCH_NUM);
}

// The SQLSTATE a statement fails with, or 'no error'.
function pdo_state($db, $sql, $params) {
    try {
        $db->prepare($sql)->execute($params);
    } catch (PDOException $e) {
        return $e->errorInfo[0];
    }
    return 'no error';
}

group('PDO tables', function () use ($rows, $columns, $functions, $long_text, $long_bytes, $smile, $text2, $pg, $violation) {
    $db = pdo();
    create_items(fn($sql) => $db->exec($sql), 'p');
    // Each column's PDO type: integers, texts, binary as LOBs, BOOLEAN as an
    // integer (PDO writes a false bool as an empty text).
    $kinds = [PDO::PARAM_INT, PDO::PARAM_INT, PDO::PARAM_STR, PDO::PARAM_STR, PDO::PARAM_STR,
              PDO::PARAM_STR, PDO::PARAM_STR, PDO::PARAM_STR, PDO::PARAM_STR, PDO::PARAM_STR,
              PDO::PARAM_STR, PDO::PARAM_LOB, PDO::PARAM_LOB, PDO::PARAM_INT];
    $s = $db->prepare('INSERT INTO p (' . implode(', ', $columns) . ') VALUES ('
                      . implode(', ', array_fill(0, count($columns), '?')) . ')');
    foreach ($rows as $row) {
        foreach ($row as $k => $value) {
            $kind = $value === null ? PDO::PARAM_NULL : $kinds[$k];
            if ($kind === PDO::PARAM_INT) $value = (int)$value;
            $s->bindValue($k + 1, $value, $kind);
        }
        $s->execute();
        check("PDO insert {$row[0]}: rowCount", $s->rowCount(), 1);
    }
    // PDO reads every column as a text: a bytea (a binary column) comes back
    // as ODBC writes a binary as text, in hexadecimal; SQLite keeps what PDO
    // sent to a BLOB as a text and hands it back as it came.
    $back = $rows;
    if ($pg)
        foreach ($back as &$row)
            foreach ([11, 12] as $k)
                if ($row[$k] !== null) $row[$k] = strtoupper(bin2hex($row[$k]));
    unset($row);
    check('PDO rows back', pdo_rows($db, 'SELECT ' . implode(', ', $columns) . ' FROM p ORDER BY id'), $back);

    foreach ([['update two', 'UPDATE p SET i = i + 1 WHERE i IS NOT NULL', [], 2],
              ['update none', 'UPDATE p SET i = 0 WHERE id = ?', [99], 0],
              ['delete none', 'DELETE FROM p WHERE v = ?', ['missing'], 0]] as [$name, $sql, $params, $want]) {
        $st = $db->prepare($sql);
        $st->execute($params);
        check("PDO rowCount $name", $st->rowCount(), $want);
    }

    // One prepared statement executed with an array of rows.
    $st = $db->prepare('INSERT INTO p (id, v, n) VALUES (?, ?, ?)');
    foreach (range(0, 4) as $k) $st->execute([10 + $k, "many $k", "$k.25"]);
    check('PDO re-executed rows', pdo_rows($db, 'SELECT id, v, n FROM p WHERE id >= 10 ORDER BY id'),
          array_map(fn($k) => [(string)(10 + $k), "many $k", "$k.25"], range(0, 4)));
    check('PDO delete many', $db->exec('DELETE FROM p WHERE id >= 10'), 5);

    $other = pdo();
    $db->beginTransaction();
    $db->prepare('INSERT INTO p (id, v) VALUES (?, ?)')->execute([20, 'rolled back']);
    $db->exec('DELETE FROM p WHERE id = 1');
    check('PDO inside the transaction', pdo_rows($db, 'SELECT COUNT(*) FROM p'), [['3']]);
    $db->rollBack();
    check('PDO after rollBack', pdo_rows($other, 'SELECT id FROM p ORDER BY id'), [['1'], ['2'], ['3']]);
    $db->beginTransaction();
    $db->prepare('INSERT INTO p (id, v) VALUES (?, ?)')->execute([21, 'committed']);
    $db->commit();
    check('PDO after commit', pdo_rows($other, 'SELECT v FROM p WHERE id = 21'), [['committed']]);
    $db->exec('DELETE FROM p WHERE id = 21');
    $other = null;

    // Long values both ways, a text as a string and a blob from a stream.
    $stream = fopen('php://memory', 'w+');
    fwrite($stream, $long_bytes);
    rewind($stream);
    $st = $db->prepare('INSERT INTO p_docs (id, body, data) VALUES (?, ?, ?)');
    $st->bindValue(1, 1, PDO::PARAM_INT);
    $st->bindValue(2, $long_text, PDO::PARAM_STR);
    $st->bindValue(3, $stream, PDO::PARAM_LOB);
    $st->execute();
    $got = pdo_rows($db, 'SELECT body, data FROM p_docs WHERE id = 1');
    check('PDO long text back', $got[0][0] ?? null, $long_text);
    check('PDO long binary back', $got[0][1] ?? null, $pg ? strtoupper(bin2hex($long_bytes)) : $long_bytes);
    check('PDO long text as a parameter', pdo_rows($db, 'SELECT id FROM p_docs WHERE body = ?', [$long_text]), [['1']]);
    check('PDO text beyond the BMP as a parameter', pdo_rows($db, 'SELECT v FROM p WHERE v = ?', [$text2]), [[$text2]]);
    $c = $pg ? 'ab' : $smile;
    $db->prepare('UPDATE p SET c = ? WHERE id = 3')->execute([$c]);
    check('PDO character outside the BMP', pdo_rows($db, 'SELECT c FROM p WHERE id = 3'), [[char4($c)]]);

    foreach ([['primary key', [1, 'again']], ['unique index', [40, 'plain']], ['not null', [41, null]]] as [$name, $params]) {
        check("PDO violation $name", pdo_state($db, 'INSERT INTO p (id, v) VALUES (?, ?)', $params), $violation[$name]);
    }
    foreach ($functions as [$expr, $want]) {
        check("PDO $expr", pdo_rows($db, "SELECT $expr FROM p WHERE id = 1"), [[$want]]);
    }
});

if ($failed) {
    echo "PHP: $failed failed checks\n";
    exit(1);
}
echo "PHP: all checks passed\n";
