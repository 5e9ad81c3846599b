<?php
// Runs the cases of cases.json through PDO_Firebird with bound parameters:
//   php client.php CASES FRONT DATABASE    (FRONT: legacy or udr)
// The user and password come from ISC_USER and ISC_PASSWORD. Prints one line
// per case and exits 1 when a case fails.
[, $casesFile, $front, $database] = $argv;
$cases = json_decode(file_get_contents($casesFile), true, 512, JSON_THROW_ON_ERROR)['cases'];
$db = new PDO("firebird:dbname=$database;charset=UTF8", getenv('ISC_USER'), getenv('ISC_PASSWORD'),
              [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
$failed = 0;
foreach ($cases as $c) {
    $f = $c['front'] ?? 'both';
    if ($f !== 'both' && $f !== $front) continue;
    $sql = preg_replace_callback('/\?t\((\d+)\)/',
        fn($m) => $front === 'legacy' ? "CAST(? AS VARCHAR($m[1]))" : '?', str_replace('?dt', '?', $c['sql']));
    $got = null;
    $err = null;
    try {
        $st = $db->prepare($sql);
        foreach ($c['params'] as $i => $p) {
            if (is_array($p)) $st->bindValue($i + 1, hex2bin($p['hex']), PDO::PARAM_STR);  // bytes
            elseif ($p === null) $st->bindValue($i + 1, null, PDO::PARAM_NULL);
            elseif (is_int($p)) $st->bindValue($i + 1, $p, PDO::PARAM_INT);
            else $st->bindValue($i + 1, (string)$p, PDO::PARAM_STR);
        }
        $st->execute();
        if (empty($c['exec'])) {
            $got = $st->fetchColumn();
            if (is_resource($got)) $got = stream_get_contents($got);  // a blob
        }
        $st->closeCursor();
    } catch (Throwable $e) {
        $err = $e->getMessage();
    }
    $expect = $c['expect'] ?? null;
    if (is_array($expect) && array_key_exists('php', $expect)) $expect = $expect['php'];
    $error = $c['error'] ?? false;
    if (is_array($error)) $error = $error['php'] ?? false;
    if ($error === true || ($error === 'may' && $err !== null)) $ok = $err !== null;
    elseif ($err !== null) $ok = false;
    elseif (!empty($c['exec'])) $ok = true;
    elseif ($expect === null || $got === null) $ok = $expect === null && $got === null;
    elseif (is_array($expect)) { $got = bin2hex($got); $ok = $got === $expect['hex']; }
    elseif (is_int($expect) || is_float($expect))
        $ok = is_numeric($got) && abs($got - $expect) <= 1e-12 * max(1, abs($expect));
    else $ok = (string)$got === $expect;
    $shown = $err !== null ? 'error: ' . preg_replace('/\s+/', ' ', $err) : ($got === null ? 'NULL' : "'" . addcslashes((string)$got, "\r\n") . "'");
    printf("%s php %s %s: %s\n", $ok ? 'ok  ' : 'FAIL', $front, $c['name'], $shown);
    if (!$ok) $failed++;
}
exit($failed ? 1 : 0);
