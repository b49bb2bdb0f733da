<?php
// The driver through PHP's odbc extension, which binds each column to
// a buffer of its display size: every value must fit the size described.
$failed = 0;
$passed = 0;
function check($what, $got, $want) {
    global $failed, $passed;
    if ($got === $want) {
        $passed++;
    } else {
        $failed++;
        fwrite(STDERR, "$what: got " . var_export($got, true) . ", expected " . var_export($want, true) . "\n");
    }
}
$c = odbc_connect("qnodbc", "", "");
if ($c === false) {
    fwrite(STDERR, "cannot connect\n");
    exit(1);
}
$r = odbc_exec($c, "SELECT 1E300 AS y, -1.2345678901234567E-300 AS u, 'é日本😀' AS t, " .
                   "-9223372036854775808 AS m, 123456789012345678901234567.891 AS n");
odbc_fetch_row($r);
check("1E300", odbc_result($r, 1), "1e+300");
check("-1.2345678901234567E-300", odbc_result($r, 2), "-1.2345678901234568e-300");
check("UTF-8 text", odbc_result($r, 3), "é日本😀");
check("-2^63", odbc_result($r, 4), "-9223372036854775808");
check("30 digits", odbc_result($r, 5), "123456789012345678901234567.891");
// Later rows longer than the first one fit the sizes described too.
$r = odbc_exec($c, "VALUES ('a', 1.5e0), ('日本語のテキスト', 1E-300), ('😀😀😀', -123456789.125)");
$rows = [];
while (odbc_fetch_row($r)) {
    $rows[] = [odbc_result($r, 1), odbc_result($r, 2)];
}
check("rows", $rows, [["a", "1.5"], ["日本語のテキスト", "1e-300"], ["😀😀😀", "-123456789.125"]]);
echo "$passed passed, $failed failed\n";
exit($failed == 0 ? 0 : 1);
