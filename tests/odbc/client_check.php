<?php
// The checks the PHP client tests share: $failed counts the checks that did
// not hold, $warnings collects PHP's warnings (tests look at them), check()
// prints one FAIL line per failed check, group() turns an exception into one
// failure. Each test requires this file first and exits 1 when $failed > 0.

$failed = 0;
$warnings = [];
set_error_handler(function ($no, $text) use (&$warnings) {
    $warnings[] = $text;
    return true;
});

function show($v) {
    if (is_array($v)) {
        $parts = [];
        foreach ($v as $k => $x) $parts[] = (is_int($k) ? '' : "$k=") . show($x);
        return '[' . implode(', ', $parts) . ']';
    }
    if ($v === null) return 'null';
    if (is_bool($v)) return $v ? 'true' : 'false';
    if (!is_string($v)) return var_export($v, true);
    $text = strlen($v) > 100 ? substr($v, 0, 80) . sprintf('... (length %d)', strlen($v)) : $v;
    return "'" . preg_replace_callback('/[^\x20-\x7e]/', fn($m) => sprintf('\\x%02x', ord($m[0])), $text) . "'";
}

function check($name, $got, $want) {
    global $failed;
    if ($got === $want) return;
    $failed++;
    echo "FAIL $name: got ", show($got), ", want ", show($want), "\n";
}

// Runs a group of checks; an exception ends the group as one failure.
function group($name, $code) {
    global $failed;
    try {
        $code();
    } catch (Throwable $e) {
        $failed++;
        echo "FAIL $name: threw ", get_class($e), ": ", $e->getMessage(), "\n";
    }
}
