<?php
// Murno database dump script.
//
// Murno calls this script with one GET request, "?zal=<password>", before it mirrors the web
// folder over FTP (newer Murno adds "&run=<16 letters or digits>", which becomes the dump
// name's suffix so an interrupted run can find its dump again). The script writes a dump of
// the site's database into the dump folder and replies with the dump's bare file name and
// nothing else. Any failure gives an empty reply with an HTTP error status; details go to the
// web server's error log only, so the reply can never be mistaken for a file name and never
// shows a secret.
//
// A restore speaks another protocol, by POST so that an older script (which reads only the
// query's "zal") refuses it without doing anything: see restoreMain() below.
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
const DUMP_NAME_PATTERN =
    '/^db-[0-9]{8}-[0-9]{6}-[a-z0-9]{16}\.sql(\.part|\.progress|\.progress\.part)?$/';
const SUFFIX_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';
const SUFFIX_LENGTH = 16;
// Murno deletes each dump right after its backup; what is left after a day was orphaned.
const ORPHAN_AGE_SECONDS = 86400;
const WRONG_PASSWORD_DELAY_US = 1000000;
// Keeps each INSERT well below the smallest max_allowed_packet a server is likely to have.
const INSERT_BYTES = 1000000;
const WRITE_BYTES = 262144;
const RUN_TOKEN_PATTERN = '/^[a-z0-9]{16}$/';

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


function main(): void
{
    // Everything printed by accident (a notice, a stray byte in the config) is caught here and
    // thrown away: the reply must hold the file name and nothing else.
    ob_start();
    $restore = ($_SERVER['REQUEST_METHOD'] ?? '') === 'POST' && isset($_POST['murno']);
    register_shutdown_function(__NAMESPACE__ . '\\replyOnce', 500,
        $restore ? restoreReplyText(['error' => 'stopped']) : '');
    if (function_exists('ini_set')) {
        ini_set('display_errors', '0');
        ini_set('log_errors', '1');
    }
    set_error_handler(__NAMESPACE__ . '\\failOnWarning');
    if ($restore) {
        restoreMain();
        return;
    }

    $status = 500;
    $name = '';
    try {
        $config = loadConfig();
        $given = isset($_GET['zal']) && is_string($_GET['zal']) ? $_GET['zal'] : null;
        if (passwordMatches($config['password_hash'], $given)) {
            if (function_exists('set_time_limit')) {
                @set_time_limit(0);
            }
            $run = isset($_GET['run']) && is_string($_GET['run'])
                && preg_match(RUN_TOKEN_PATTERN, $_GET['run']) ? $_GET['run'] : null;
            $name = writeDump($config, $run);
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
function writeDump(array $config, ?string $run = null): string
{
    $dir = rtrim($config['dump_dir'], '/');
    if ($dir === '') {
        $dir = '/';
    }
    prepareDumpFolder($dir);
    removeOrphans($dir);

    $name = 'db-' . date('Ymd-His') . '-' . ($run ?? randomSuffix()) . '.sql';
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

// --- Restore ---------------------------------------------------------------------------------
//
// POST fields "murno" (the request) and "zal" (the script password), then per request:
//   info   [file]          the protocol version, max_execution_time and, for a file, its size
//                          and the offset up to which it is loaded
//   load   file [budget] [limit]
//                          loads the statements of file, a dump Murno uploaded into the dump
//                          folder, for about budget seconds (and at most limit statements)
//                          from the offset the last step reached; replies the new offset, the
//                          size and whether it is done
//   finish file            deletes the file and the record of its progress
// Each reply starts with RESTORE_REPLY_HEAD and goes on with "key=value" lines; a failure has
// "error=<word>". A reply never carries a secret, a path or a statement's text.
const RESTORE_REPLY_HEAD = 'murno-restore 1';
const LOAD_NAME_PATTERN = '/^db-[0-9]{8}-[0-9]{6}-[a-z0-9]{16}\.sql$/';
const PROGRESS_SUFFIX = '.progress';
const DEFAULT_BUDGET_SECONDS = 10.0;
const LONGEST_BUDGET_SECONDS = 60.0;
const READ_BYTES = 1048576;
// Statements that set up the session (character set, checks, modes, variables) are run again
// at the start of every step, since each step is a new connection.
const SESSION_STATEMENT = '/^(?:\/\*!\d*\s*)?SET\s+(?!GLOBAL\b|PASSWORD\b|@@GLOBAL\b)/i';
const SESSION_STATEMENTS_KEPT = 64;

final class RestoreRefusal extends RuntimeException
{
    public int $status;

    public function __construct(string $word, int $status = 400)
    {
        parent::__construct($word);
        $this->status = $status;
    }
}

/** @param array<string, int|string> $fields */
function restoreReplyText(array $fields): string
{
    $text = RESTORE_REPLY_HEAD . "\n";
    foreach ($fields as $key => $value) {
        $text .= $key . '=' . $value . "\n";
    }
    return $text;
}

function restoreMain(): void
{
    $status = 500;
    $reply = ['error' => 'server'];
    try {
        $config = loadConfig();
        $given = isset($_POST['zal']) && is_string($_POST['zal']) ? $_POST['zal'] : null;
        if (passwordMatches($config['password_hash'], $given)) {
            $reply = restoreRequest($config, is_string($_POST['murno']) ? $_POST['murno'] : '');
            $status = 200;
        } else {
            usleep(WRONG_PASSWORD_DELAY_US);
            $status = 403;
            $reply = ['error' => 'password'];
        }
    } catch (RestoreRefusal $e) {
        $status = $e->status;
        $reply = ['error' => $e->getMessage()];
    } catch (Throwable $e) {
        logFailure($e);
    }
    replyOnce($status, restoreReplyText($reply));
}

/**
 * @param array<string, mixed> $config
 * @return array<string, int|string>
 */
function restoreRequest(array $config, string $request): array
{
    $dir = rtrim($config['dump_dir'], '/');
    if ($dir === '') {
        $dir = '/';
    }
    switch ($request) {
        case 'info':
            $reply = ['max_execution_time' => maxExecutionTime()];
            if (isset($_POST['file'])) {
                $path = $dir . '/' . postedLoadName();
                if (!is_file($path)) {
                    throw new RestoreRefusal('missing', 404);
                }
                $progress = readProgress($path);
                $reply['size'] = $progress['size'];
                $reply['offset'] = $progress['offset'];
            }
            return $reply;
        case 'load':
            return loadStep($config, $dir . '/' . postedLoadName());
        case 'finish':
            $path = $dir . '/' . postedLoadName();
            foreach ([$path, $path . PROGRESS_SUFFIX, $path . PROGRESS_SUFFIX . '.part'] as $file) {
                if (is_file($file) && !unlink($file)) {
                    throw new RuntimeException('cannot delete ' . basename($file));
                }
            }
            return ['finished' => 1];
        default:
            throw new RestoreRefusal('request');
    }
}

function maxExecutionTime(): int
{
    $limit = ini_get('max_execution_time');
    return $limit === false ? 0 : max(0, (int)$limit);
}

// Only a dump by the script's own name pattern, and only in the dump folder.
function postedLoadName(): string
{
    $name = $_POST['file'] ?? null;
    if (!is_string($name) || !preg_match(LOAD_NAME_PATTERN, $name)) {
        throw new RestoreRefusal('name');
    }
    return $name;
}

// A step stops well before the hosting's time limit would kill it in the middle of a statement.
function stepBudget(): float
{
    $budget = DEFAULT_BUDGET_SECONDS;
    if (isset($_POST['budget']) && is_string($_POST['budget'])
        && is_numeric($_POST['budget'])) {
        $budget = min(LONGEST_BUDGET_SECONDS, max(0.1, (float)$_POST['budget']));
    }
    $limit = maxExecutionTime();
    if ($limit > 0) {
        $budget = min($budget, max(0.1, $limit / 2));
    }
    return $budget;
}

/** @return array{offset: int, size: int, delimiter: string, session: list<string>} */
function readProgress(string $path): array
{
    clearstatcache(true, $path);
    $size = filesize($path);
    $fresh = ['offset' => 0, 'size' => $size, 'delimiter' => ';', 'session' => []];
    if (!is_file($path . PROGRESS_SUFFIX)) {
        return $fresh;
    }
    $saved = json_decode((string)file_get_contents($path . PROGRESS_SUFFIX), true);
    // A record of another file under the same name (or a damaged one) counts for nothing.
    if (!is_array($saved) || ($saved['size'] ?? null) !== $size || !is_int($saved['offset'] ?? null)
        || $saved['offset'] > $size || !is_string($saved['delimiter'] ?? null)
        || !is_array($saved['session'] ?? null)) {
        return $fresh;
    }
    return $saved;
}

/** @param array{offset: int, size: int, delimiter: string, session: list<string>} $progress */
function writeProgress(string $path, array $progress): void
{
    // Whole or not at all: a record cut short by the time limit would start the load over.
    $record = $path . PROGRESS_SUFFIX;
    writeWhole($record . '.part', json_encode($progress));
    if (!rename($record . '.part', $record)) {
        throw new RuntimeException('cannot record the progress of the load');
    }
}

/**
 * @param array<string, mixed> $config
 * @return array<string, int|string>
 */
function loadStep(array $config, string $path): array
{
    if (!is_file($path)) {
        throw new RestoreRefusal('missing', 404);
    }
    $budget = stepBudget();
    $started = microtime(true);
    $progress = readProgress($path);
    $pdo = connectForLoad($config);
    foreach ($progress['session'] as $sql) {
        $pdo->exec($sql);
    }
    $handle = fopen($path, 'rb');
    if ($handle === false) {
        throw new RuntimeException('cannot open the dump to load');
    }
    $statements = 0;
    try {
        $reader = new StatementReader($handle, $progress['offset'], $progress['delimiter']);
        $limit = isset($_POST['limit']) && is_string($_POST['limit'])
            && ctype_digit($_POST['limit']) ? max(1, (int)$_POST['limit']) : PHP_INT_MAX;
        while ($statements < $limit && microtime(true) - $started < $budget) {
            $statement = $reader->next();
            if ($statement === null) {
                break;
            }
            try {
                $pdo->exec($statement);
            } catch (\PDOException $e) {
                // Only the server's error number: its message quotes the statement.
                $code = isset($e->errorInfo[1]) ? (int)$e->errorInfo[1] : 0;
                error_log(sprintf('Murno restore: statement at byte %d failed with error %d',
                    $progress['offset'], $code));
                return ['error' => 'sql', 'code' => $code, 'offset' => $progress['offset'],
                    'size' => $progress['size']];
            }
            $statements++;
            if (preg_match(SESSION_STATEMENT, $statement)) {
                $progress['session'] = array_values(array_diff($progress['session'],
                    [$statement]));
                $progress['session'][] = $statement;
                $progress['session'] = array_slice($progress['session'],
                    -SESSION_STATEMENTS_KEPT);
            }
            $progress['offset'] = $reader->offset();
            $progress['delimiter'] = $reader->delimiter();
            writeProgress($path, $progress);
        }
        $done = $reader->atEnd();
    } finally {
        fclose($handle);
    }
    if ($done && $progress['offset'] !== $progress['size']) {
        // Only comments or blanks after the last statement.
        $progress['offset'] = $progress['size'];
        writeProgress($path, $progress);
    }
    return ['offset' => $progress['offset'], 'size' => $progress['size'],
        'done' => $done ? 1 : 0, 'statements' => $statements];
}

/** @param array<string, mixed> $config */
function connectForLoad(array $config): PDO
{
    if ($config['db_socket'] !== '') {
        $where = 'unix_socket=' . $config['db_socket'];
    } else {
        $where = 'host=' . $config['db_host'] . ';port=' . $config['db_port'];
    }
    return new PDO('mysql:' . $where . ';dbname=' . $config['db_name'] . ';charset=utf8mb4',
        $config['db_user'], $config['db_password'], [
            PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
            PDO::MYSQL_ATTR_USE_BUFFERED_QUERY => true,
            // One statement at a time, exactly as the reader cut it.
            PDO::MYSQL_ATTR_MULTI_STATEMENTS => false,
        ]);
}

// Cuts a dump into statements the way the mysql client does: by the current delimiter outside
// quotes and comments, with "DELIMITER x" lines changing it. Comments before a statement are
// dropped; "/*!...*/" is code, as the server runs it.
final class StatementReader
{
    /** @var resource */
    private $handle;
    private string $buffer = '';
    private int $base;
    private bool $eof = false;
    private string $delimiter;
    private bool $pendingCode = false;

    /** @param resource $handle */
    public function __construct($handle, int $offset, string $delimiter)
    {
        $this->handle = $handle;
        $this->base = $offset;
        $this->delimiter = $delimiter;
        if (fseek($handle, $offset) !== 0) {
            throw new RuntimeException('cannot seek in the dump');
        }
        if ($offset === 0) {
            $this->fill();
            if (strncmp($this->buffer, "\xEF\xBB\xBF", 3) === 0) {
                $this->consume(3);
            }
        }
    }

    public function offset(): int
    {
        return $this->base;
    }

    public function delimiter(): string
    {
        return $this->delimiter;
    }

    public function atEnd(): bool
    {
        return $this->eof && $this->buffer === '';
    }

    // The next statement without its delimiter, or null at the end of the file.
    public function next(): ?string
    {
        for (;;) {
            $statement = $this->scan();
            if ($statement !== null) {
                return $statement;
            }
            if ($this->eof) {
                $rest = $this->pendingCode ? trim($this->buffer) : '';
                $this->consume(strlen($this->buffer));
                return $rest === '' ? null : $rest;
            }
            $this->fill();
        }
    }

    private function fill(): void
    {
        $want = max(READ_BYTES, strlen($this->buffer));
        $data = fread($this->handle, $want);
        if ($data === false) {
            throw new RuntimeException('cannot read the dump');
        }
        $this->buffer .= $data;
        if ($data === '' || feof($this->handle)) {
            $this->eof = feof($this->handle) || $data === '';
        }
    }

    private function consume(int $bytes): void
    {
        $this->buffer = (string)substr($this->buffer, $bytes);
        $this->base += $bytes;
    }

    // A whole statement from the buffer, or null when the buffer ends first (pendingCode then
    // tells whether what is left holds code).
    private function scan(): ?string
    {
        $buf = $this->buffer;
        $len = strlen($buf);
        $pos = 0;
        $start = 0;
        $code = false;
        for (;;) {
            $this->pendingCode = $code;
            if (!$code) {
                $pos += strspn($buf, " \t\r\n", $pos);
                if ($pos >= $len) {
                    return null;
                }
                if ($buf[$pos] === 'd' || $buf[$pos] === 'D') {
                    if (!$this->eof && strpos($buf, "\n", $pos) === false) {
                        return null;
                    }
                    if (preg_match('/\Gdelimiter[ \t]+(\S+)[^\n]*(?:\n|\z)/Ai', $buf, $m, 0, $pos)) {
                        $this->delimiter = $m[1];
                        $this->consume($pos + strlen($m[0]));
                        return $this->scan();
                    }
                }
                $comment = $this->commentEnd($buf, $pos, $len);
                if ($comment === -1) {
                    return null;
                }
                if ($comment > $pos) {
                    $pos = $comment;
                    continue;
                }
                if (substr_compare($buf, $this->delimiter, $pos, strlen($this->delimiter)) === 0) {
                    $pos += strlen($this->delimiter);
                    continue;
                }
                $code = true;
                $start = $pos;
                $this->pendingCode = true;
            }
            $pos += strcspn($buf, "'\"`#-/" . $this->delimiter[0], $pos);
            if ($pos >= $len) {
                return null;
            }
            $char = $buf[$pos];
            if ($char === $this->delimiter[0]) {
                $size = strlen($this->delimiter);
                if ($pos + $size > $len) {
                    return null;
                }
                if (substr_compare($buf, $this->delimiter, $pos, $size) === 0) {
                    $statement = substr($buf, $start, $pos - $start);
                    $this->consume($pos + $size);
                    $this->pendingCode = false;
                    return rtrim($statement);
                }
                if ($char !== "'" && $char !== '"' && $char !== '`' && $char !== '#'
                    && $char !== '-' && $char !== '/') {
                    $pos++;
                    continue;
                }
            }
            if ($char === "'" || $char === '"' || $char === '`') {
                $end = $this->quoteEnd($buf, $pos, $len);
                if ($end === -1) {
                    return null;
                }
                $pos = $end;
                continue;
            }
            $comment = $this->commentEnd($buf, $pos, $len);
            if ($comment === -1) {
                return null;
            }
            $pos = $comment > $pos ? $comment : $pos + 1;
        }
    }

    // Where the quoted text at pos ends (after its closing quote), -1 when the buffer ends first.
    private function quoteEnd(string $buf, int $pos, int $len): int
    {
        $quote = $buf[$pos];
        $stops = $quote === '`' ? '`' : $quote . '\\';
        $i = $pos + 1;
        for (;;) {
            $i += strcspn($buf, $stops, $i);
            if ($i >= $len) {
                return -1;
            }
            if ($buf[$i] === '\\') {
                $i += 2;
                continue;
            }
            if ($i + 1 >= $len && !$this->eof) {
                return -1;
            }
            if ($i + 1 < $len && $buf[$i + 1] === $quote) {
                $i += 2;
                continue;
            }
            return $i + 1;
        }
    }

    // Where the comment at pos ends; pos itself when none starts there, -1 when the buffer
    // ends before that can be told.
    private function commentEnd(string $buf, int $pos, int $len): int
    {
        $char = $buf[$pos];
        if ($char === '#') {
            $line = strpos($buf, "\n", $pos);
            return $line === false ? ($this->eof ? $len : -1) : $line + 1;
        }
        if ($char === '-' || $char === '/') {
            if ($pos + 2 >= $len && !$this->eof) {
                return -1;
            }
            $next = $buf[$pos + 1] ?? '';
            if ($char === '-' && $next === '-'
                && ($pos + 2 >= $len || ctype_space($buf[$pos + 2]) || ord($buf[$pos + 2]) < 32)) {
                $line = strpos($buf, "\n", $pos);
                return $line === false ? ($this->eof ? $len : -1) : $line + 1;
            }
            if ($char === '/' && $next === '*' && ($buf[$pos + 2] ?? '') !== '!') {
                $close = strpos($buf, '*/', $pos + 2);
                return $close === false ? ($this->eof ? $len : -1) : $close + 2;
            }
        }
        return $pos;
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

main();
