<?php
// The version of this script before it learned restore requests: tests check that it refuses
// them without changing anything.
// Murno database dump script.
//
// Murno calls this script with one GET request, "?zal=<password>", before it mirrors the web
// folder over FTP. The script writes a dump of the site's database into the dump folder and
// replies with the dump's bare file name and nothing else. Any failure gives an empty reply
// with an HTTP error status; details go to the web server's error log only, so the reply can
// never be mistaken for a file name and never shows a secret.
//
// Configuration: murno-dump.config.php beside this file or one folder above it (see
// murno-dump.config.example.php). Runs on PHP 7.4 through 8.x with PDO MySQL only.

declare(strict_types=1);

namespace MurnoDump;

use ErrorException;
use ParseError;
use PDO;
use PDOStatement;
use RuntimeException;
use Throwable;

const CONFIG_FILE = 'murno-dump.config.php';
// Dumps (and unfinished ones) this script made; only these are ever deleted by it.
const DUMP_NAME_PATTERN = '/^db-[0-9]{8}-[0-9]{6}-[a-z0-9]{16}\.sql(\.part)?$/';
const SUFFIX_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';
const SUFFIX_LENGTH = 16;
// Murno deletes each dump right after its backup; what is left after a day was orphaned.
const ORPHAN_AGE_SECONDS = 86400;
const WRONG_PASSWORD_DELAY_US = 1000000;
// Keeps each INSERT well below the smallest max_allowed_packet a server is likely to have.
const INSERT_BYTES = 1000000;
const WRITE_BYTES = 262144;

const HTACCESS_DENY_ALL = <<<'TXT'
# Dumps of the database wait here until Murno has fetched them over FTP: never serve them.
<IfModule mod_authz_core.c>
    Require all denied
</IfModule>
<IfModule !mod_authz_core.c>
    Order allow,deny
    Deny from all
</IfModule>

TXT;

const BINARY_TYPES = '/^(tinyblob|blob|mediumblob|longblob|binary|varbinary|geometry|point|'
    . 'linestring|polygon|multipoint|multilinestring|multipolygon|geometrycollection)\b/i';
const BIT_TYPE = '/^bit\b/i';
const GENERATED_COLUMN = '/\b(GENERATED|VIRTUAL|PERSISTENT)\b/i';
// DEFINER names an account of the source server; restoring elsewhere (or as a user without
// SUPER) would fail on it, so objects are recreated as owned by whoever loads the dump.
const ACCOUNT_PART = '(?:`(?:[^`]|``)*`|\'(?:[^\']|\'\')*\'|[^\s@]+)';
const DEFINER_CLAUSE = '/^(CREATE(?:\s+ALGORITHM=\w+)?)\s+DEFINER=' . ACCOUNT_PART . '@'
    . ACCOUNT_PART . '/i';

main();

function main(): void
{
    // Everything printed by accident (a notice, a stray byte in the config) is caught here and
    // thrown away: the reply must hold the file name and nothing else.
    ob_start();
    register_shutdown_function(__NAMESPACE__ . '\\replyOnce', 500, '');
    if (function_exists('ini_set')) {
        ini_set('display_errors', '0');
        ini_set('log_errors', '1');
    }
    set_error_handler(__NAMESPACE__ . '\\failOnWarning');

    $status = 500;
    $name = '';
    try {
        $config = loadConfig();
        $given = isset($_GET['zal']) && is_string($_GET['zal']) ? $_GET['zal'] : null;
        if (passwordMatches($config['password_hash'], $given)) {
            if (function_exists('set_time_limit')) {
                @set_time_limit(0);
            }
            $name = writeDump($config);
            $status = 200;
        } else {
            usleep(WRONG_PASSWORD_DELAY_US);
            $status = 403;
        }
    } catch (Throwable $e) {
        logFailure($e);
    }
    replyOnce($status, $name);
}

function failOnWarning(int $severity, string $message, string $file, int $line): bool
{
    if (!(error_reporting() & $severity)) {
        return false;
    }
    if ($severity === E_DEPRECATED || $severity === E_USER_DEPRECATED) {
        return false;
    }
    throw new ErrorException($message, 0, $severity, $file, $line);
}

// Only the message and place: a stack trace could carry the passwords as call arguments.
function logFailure(Throwable $e): void
{
    error_log(sprintf('Murno dump failed: %s (%s:%d)', $e->getMessage(), basename($e->getFile()),
        $e->getLine()));
}

// Also runs at shutdown, so a fatal error (time or memory limit) still ends in an empty reply.
function replyOnce(int $status, string $name): void
{
    static $done = false;
    if ($done) {
        return;
    }
    $done = true;
    while (ob_get_level() > 0) {
        ob_end_clean();
    }
    if (headers_sent()) {
        return;
    }
    http_response_code($status);
    header('Content-Type: text/plain; charset=utf-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    header('Content-Length: ' . strlen($name));
    echo $name;
}

/** @return array<string, mixed> */
function loadConfig(): array
{
    $file = null;
    foreach ([__DIR__, dirname(__DIR__)] as $dir) {
        if (is_file($dir . '/' . CONFIG_FILE)) {
            $file = $dir . '/' . CONFIG_FILE;
            break;
        }
    }
    if ($file === null) {
        throw new RuntimeException(CONFIG_FILE
            . ' not found beside the script or one folder above');
    }
    try {
        $config = (static function (string $path) {
            return require $path;
        })($file);
    } catch (ParseError $e) {
        // PHP's own message may quote the text around the mistake, a password included.
        throw new RuntimeException(CONFIG_FILE . ' has a syntax error on line ' . $e->getLine());
    }
    if (!is_array($config)) {
        throw new RuntimeException(CONFIG_FILE . ' must return an array');
    }
    $config += [
        'db_host' => 'localhost',
        'db_port' => 3306,
        'db_socket' => '',
        'db_password' => '',
        'dump_file_mode' => 0600,
    ];
    foreach (['db_host', 'db_socket', 'db_name', 'db_user', 'db_password', 'dump_dir',
                 'password_hash'] as $key) {
        if (!isset($config[$key]) || !is_string($config[$key])) {
            throw new RuntimeException("setting '$key' is missing or not a text");
        }
    }
    foreach (['db_name', 'db_user', 'dump_dir', 'password_hash'] as $key) {
        if ($config[$key] === '') {
            throw new RuntimeException("setting '$key' is empty");
        }
    }
    if (!is_int($config['db_port']) || !is_int($config['dump_file_mode'])) {
        throw new RuntimeException("settings 'db_port' and 'dump_file_mode' must be numbers");
    }
    $info = password_get_info($config['password_hash']);
    if (empty($info['algo'])) {
        throw new RuntimeException("setting 'password_hash' is not a password_hash() value");
    }
    return $config;
}

function passwordMatches(string $hash, ?string $given): bool
{
    if ($given === null || $given === '') {
        return false;
    }
    return password_verify($given, $hash);
}

/** @param array<string, mixed> $config */
function writeDump(array $config): string
{
    $dir = rtrim($config['dump_dir'], '/');
    if ($dir === '') {
        $dir = '/';
    }
    prepareDumpFolder($dir);
    removeOrphans($dir);

    $name = 'db-' . date('Ymd-His') . '-' . randomSuffix() . '.sql';
    $final = $dir . '/' . $name;
    $partial = $final . '.part';

    $pdo = connect($config);
    $oldMask = umask(0077);
    try {
        $handle = fopen($partial, 'xb');
    } finally {
        umask($oldMask);
    }
    if ($handle === false) {
        throw new RuntimeException('cannot create the dump file');
    }
    try {
        chmod($partial, $config['dump_file_mode']);
        $out = new DumpWriter($handle);
        dumpDatabase($pdo, $config['db_name'], $out);
        $out->finish();
        $closed = fclose($handle);
        $handle = null;
        if (!$closed) {
            throw new RuntimeException('cannot write the dump');
        }
        rename($partial, $final);
    } catch (Throwable $e) {
        if ($handle !== null) {
            fclose($handle);
        }
        @unlink($partial);
        throw $e;
    }
    return $name;
}

function prepareDumpFolder(string $dir): void
{
    if (!is_dir($dir)) {
        mkdir($dir, 0755, true);
    }
    if (!file_exists($dir . '/.htaccess')) {
        writeWhole($dir . '/.htaccess', HTACCESS_DENY_ALL);
    }
    if (!file_exists($dir . '/index.html')) {
        writeWhole($dir . '/index.html', '');
    }
}

function writeWhole(string $path, string $data): void
{
    if (file_put_contents($path, $data) !== strlen($data)) {
        throw new RuntimeException('cannot write ' . basename($path));
    }
}

function removeOrphans(string $dir): void
{
    $limit = time() - ORPHAN_AGE_SECONDS;
    foreach (scandir($dir) as $entry) {
        if (!preg_match(DUMP_NAME_PATTERN, $entry)) {
            continue;
        }
        $path = $dir . '/' . $entry;
        if (is_file($path) && filemtime($path) < $limit && !@unlink($path)) {
            error_log('Murno dump: cannot remove the old dump ' . $entry);
        }
    }
}

function randomSuffix(): string
{
    $suffix = '';
    $last = strlen(SUFFIX_ALPHABET) - 1;
    for ($i = 0; $i < SUFFIX_LENGTH; $i++) {
        $suffix .= SUFFIX_ALPHABET[random_int(0, $last)];
    }
    return $suffix;
}

/** @param array<string, mixed> $config */
function connect(array $config): PDO
{
    if ($config['db_socket'] !== '') {
        $where = 'unix_socket=' . $config['db_socket'];
    } else {
        $where = 'host=' . $config['db_host'] . ';port=' . $config['db_port'];
    }
    $pdo = new PDO('mysql:' . $where . ';dbname=' . $config['db_name'] . ';charset=utf8mb4',
        $config['db_user'], $config['db_password'], [
            PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
            PDO::ATTR_DEFAULT_FETCH_MODE => PDO::FETCH_NUM,
            // Values exactly as the server prints them: PHP floats would round DOUBLEs.
            PDO::ATTR_STRINGIFY_FETCHES => true,
            PDO::MYSQL_ATTR_USE_BUFFERED_QUERY => true,
        ]);
    // An empty sql_mode gives SHOW CREATE in its plain form and backslash escaping in quote().
    foreach (["SET SESSION sql_mode = ''", "SET SESSION time_zone = '+00:00'",
                 'SET SESSION sql_quote_show_create = 1', 'SET SESSION net_write_timeout = 600',
                 'SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ',
                 'START TRANSACTION WITH CONSISTENT SNAPSHOT'] as $sql) {
        $pdo->exec($sql);
    }
    return $pdo;
}

function quoteName(string $name): string
{
    return '`' . str_replace('`', '``', $name) . '`';
}

// For "--" comment lines: a line break in a name would end the comment and turn the rest of
// the name into a statement when the dump is loaded.
function commentText(string $text): string
{
    return preg_replace('/[\x00-\x1f\x7f]/', '?', $text);
}

/** @return list<array<int, string|null>> */
function fetchRows(PDO $pdo, string $sql): array
{
    $stmt = $pdo->query($sql);
    $rows = $stmt->fetchAll();
    $stmt->closeCursor();
    return $rows;
}

function withoutDefiner(string $create): string
{
    return preg_replace(DEFINER_CLAUSE, '$1', $create, 1);
}

function dumpDatabase(PDO $pdo, string $database, DumpWriter $out): void
{
    $version = fetchRows($pdo, 'SELECT VERSION()')[0][0];
    $out->write("-- Murno database dump\n-- Database: " . commentText(quoteName($database))
        . "\n-- Server: " . commentText($version)
        . "\n-- Started: " . gmdate('Y-m-d H:i:s') . " UTC\n\n"
        . "SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT;\n"
        . "SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS;\n"
        . "SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION;\n"
        . "SET NAMES utf8mb4;\n"
        . "SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00';\n"
        . "SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0;\n"
        . "SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;\n"
        . "SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO';\n"
        . "SET @OLD_SQL_NOTES=@@SQL_NOTES, SQL_NOTES=0;\n");

    $tables = [];
    $views = [];
    foreach (fetchRows($pdo, 'SHOW FULL TABLES') as $row) {
        if ($row[1] === 'BASE TABLE') {
            $tables[] = $row[0];
        } elseif ($row[1] === 'VIEW') {
            $views[] = $row[0];
        } else {
            error_log('Murno dump: skipped ' . $row[1] . ' ' . $row[0]);
        }
    }

    foreach ($tables as $table) {
        dumpTable($pdo, $table, $out);
    }
    // Views may use one another: stand-in tables first let every view be created in any order.
    foreach ($views as $view) {
        dumpViewStandIn($pdo, $view, $out);
    }
    foreach ($views as $view) {
        $create = withoutDefiner(fetchRows($pdo, 'SHOW CREATE VIEW ' . quoteName($view))[0][1]);
        $out->write("\n-- View " . commentText(quoteName($view))
            . "\nDROP TABLE IF EXISTS " . quoteName($view)
            . ";\nDROP VIEW IF EXISTS " . quoteName($view) . ";\n" . $create . ";\n");
    }
    // Triggers last, so loading the rows above does not fire them.
    dumpTriggers($pdo, $out);

    $out->write("\nSET SQL_NOTES=@OLD_SQL_NOTES;\nSET SQL_MODE=@OLD_SQL_MODE;\n"
        . "SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS;\nSET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS;\n"
        . "SET TIME_ZONE=@OLD_TIME_ZONE;\nSET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT;\n"
        . "SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS;\n"
        . "SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION;\n\n"
        . "-- Dump completed " . gmdate('Y-m-d H:i:s') . " UTC\n");
    $pdo->exec('COMMIT');
}

function dumpTable(PDO $pdo, string $table, DumpWriter $out): void
{
    $create = fetchRows($pdo, 'SHOW CREATE TABLE ' . quoteName($table))[0][1];
    $out->write("\n-- Table " . commentText(quoteName($table))
        . "\nDROP TABLE IF EXISTS " . quoteName($table) . ";\n" . $create . ";\n");

    $select = [];
    $names = [];
    $kinds = [];
    foreach (fetchRows($pdo, 'SHOW FULL COLUMNS FROM ' . quoteName($table)) as $column) {
        [$field, $type, , , , , $extra] = $column;
        if (preg_match(GENERATED_COLUMN, (string)$extra)) {
            continue;
        }
        $names[] = quoteName($field);
        if (preg_match(BIT_TYPE, $type)) {
            // The client library turns BIT values into decimal text; ask for a number outright.
            $select[] = quoteName($field) . ' + 0';
            $kinds[] = 'number';
        } else {
            $select[] = quoteName($field);
            $kinds[] = preg_match(BINARY_TYPES, $type) ? 'binary' : 'text';
        }
    }
    if ($names === []) {
        return;
    }

    $head = 'INSERT INTO ' . quoteName($table) . ' (' . implode(',', $names) . ') VALUES ';
    $pdo->setAttribute(PDO::MYSQL_ATTR_USE_BUFFERED_QUERY, false);
    try {
        $stmt = $pdo->query('SELECT ' . implode(',', $select) . ' FROM ' . quoteName($table));
        writeInserts($pdo, $stmt, $kinds, $head, $out);
        $stmt->closeCursor();
    } finally {
        $pdo->setAttribute(PDO::MYSQL_ATTR_USE_BUFFERED_QUERY, true);
    }
}

/** @param list<string> $kinds */
function writeInserts(PDO $pdo, PDOStatement $stmt, array $kinds, string $head,
    DumpWriter $out): void
{
    $statement = '';
    while (($row = $stmt->fetch(PDO::FETCH_NUM)) !== false) {
        $values = [];
        foreach ($row as $i => $value) {
            $values[] = sqlValue($pdo, $kinds[$i], $value);
        }
        $tuple = '(' . implode(',', $values) . ')';
        if ($statement === '') {
            $statement = $head . $tuple;
        } else {
            $statement .= ',' . $tuple;
        }
        if (strlen($statement) >= INSERT_BYTES) {
            $out->write($statement . ";\n");
            $statement = '';
        }
    }
    if ($statement !== '') {
        $out->write($statement . ";\n");
    }
}

/** @param string|null $value */
function sqlValue(PDO $pdo, string $kind, $value): string
{
    if ($value === null) {
        return 'NULL';
    }
    $value = (string)$value;
    if ($kind === 'binary') {
        return $value === '' ? "''" : '0x' . bin2hex($value);
    }
    if ($kind === 'number') {
        if (!preg_match('/^[0-9]+$/', $value)) {
            throw new RuntimeException('unexpected BIT value');
        }
        return $value;
    }
    return $pdo->quote($value);
}

function dumpViewStandIn(PDO $pdo, string $view, DumpWriter $out): void
{
    try {
        $columns = fetchRows($pdo, 'SHOW COLUMNS FROM ' . quoteName($view));
    } catch (Throwable $e) {
        // A view whose tables are gone still has its definition dumped; it just gets no stand-in.
        logFailure($e);
        return;
    }
    $fields = [];
    foreach ($columns as $column) {
        $fields[] = quoteName($column[0]) . ' tinyint NOT NULL';
    }
    $quoted = quoteName($view);
    $out->write("\n-- Stand-in for view " . commentText($quoted) . "\nDROP TABLE IF EXISTS "
        . $quoted . ";\nDROP VIEW IF EXISTS " . $quoted . ";\nCREATE TABLE " . $quoted . " ("
        . implode(',', $fields) . ");\n");
}

function dumpTriggers(PDO $pdo, DumpWriter $out): void
{
    $triggers = fetchRows($pdo, 'SELECT TRIGGER_NAME FROM information_schema.TRIGGERS'
        . ' WHERE TRIGGER_SCHEMA = DATABASE() ORDER BY EVENT_OBJECT_TABLE, ACTION_ORDER');
    foreach ($triggers as [$trigger]) {
        $row = fetchRows($pdo, 'SHOW CREATE TRIGGER ' . quoteName($trigger))[0];
        [, $mode, $create] = $row;
        $out->write("\n-- Trigger " . commentText(quoteName($trigger))
            . "\nSET SQL_MODE=" . $pdo->quote($mode) . ";\nDELIMITER ;;\n" . withoutDefiner($create)
            . ";;\nDELIMITER ;\nSET SQL_MODE='NO_AUTO_VALUE_ON_ZERO';\n");
    }
}

// Buffers the dump and writes it in large blocks; a short write (full disk) is an error.
final class DumpWriter
{
    /** @var resource */
    private $handle;
    private string $buffer = '';

    /** @param resource $handle */
    public function __construct($handle)
    {
        $this->handle = $handle;
    }

    public function write(string $text): void
    {
        $this->buffer .= $text;
        if (strlen($this->buffer) >= WRITE_BYTES) {
            $this->flush();
        }
    }

    public function finish(): void
    {
        $this->flush();
        if (!fflush($this->handle)) {
            throw new RuntimeException('cannot write the dump');
        }
    }

    private function flush(): void
    {
        $done = 0;
        $size = strlen($this->buffer);
        while ($done < $size) {
            $rest = $done === 0 ? $this->buffer : substr($this->buffer, $done);
            $written = fwrite($this->handle, $rest);
            if ($written === false || $written === 0) {
                throw new RuntimeException('cannot write the dump');
            }
            $done += $written;
        }
        $this->buffer = '';
    }
}
