<?php
// Database-backup script of the sample hosting (tests and the demo). It keeps the contract
// of a real one: GET with zal=<password>; on success it writes a dump into the dump folder
// and replies the file's bare name; on any failure it replies an empty body.
//
// Environment: MURNO_SAMPLE_PASSWORD (the script password), MURNO_SAMPLE_DUMP_DIR (local
// path of the folder the FTP account sees as its dump folder), optional
// MURNO_SAMPLE_DUMP_COPY (a folder outside the site that receives a copy of every dump, so
// that a test can compare the archived dump byte for byte).

function refuse(int $status): void
{
    http_response_code($status);
    exit;
}

$password = getenv('MURNO_SAMPLE_PASSWORD');
$dumpDir = getenv('MURNO_SAMPLE_DUMP_DIR');
$given = $_GET['zal'] ?? null;
if (!is_string($password) || $password === '' || !is_string($dumpDir)) {
    refuse(500);
}
// Like the real script: a missing password is a wrong one.
if (!is_string($given) || !hash_equals($password, $given)) {
    refuse(403);
}

// Like the shipped script: a run token "run" ends the name instead of random characters,
// unless the including variant plays a script that does not know tokens.
$run = $_GET['run'] ?? null;
$suffix = is_string($run) && preg_match('/^[a-z0-9]{16}$/', $run) && empty($ignoreRunToken)
    ? $run : bin2hex(random_bytes(8));
$name = 'db-' . date('Ymd-His') . '-' . $suffix . '.sql';
$dump = "-- Ukázková záloha databáze, " . date('c') . "\n"
    . "CREATE TABLE `zbozi` (`id` int NOT NULL, `nazev` varchar(80) NOT NULL, PRIMARY KEY (`id`));\n"
    . "INSERT INTO `zbozi` VALUES (1,'Chléb'),(2,'Rohlík'),(3,'Koláč s mákem');\n";
if (file_put_contents($dumpDir . '/' . $name, $dump) === false) {
    refuse(500);
}
$copy = getenv('MURNO_SAMPLE_DUMP_COPY');
if (is_string($copy) && $copy !== '') {
    file_put_contents($copy . '/' . $name, $dump);
}
// A variant may keep the caller waiting after the dump is written, as a slow host does.
if (!empty($replyDelaySeconds)) {
    sleep($replyDelaySeconds);
}
header('Content-Type: text/plain; charset=utf-8');
echo $name;
