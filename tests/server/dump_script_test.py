#!/usr/bin/python3
"""Drives server/murno-dump.php through PHP's built-in web server against a private MariaDB.

Everything listens on 127.0.0.1 or a socket inside a temporary folder; both servers are
stopped and the folder removed at the end.
"""
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(SOURCE_DIR, 'server', 'murno-dump.php')
HASHER = os.path.join(SOURCE_DIR, 'server', 'murno-hash.php')
PHP = shutil.which('php') or '/usr/bin/php'

# Characters that mean something in a URL must still reach the script exactly.
SCRIPT_PASSWORD = 'Tajné heslo &#+%?=/ 1'
DB_USER = 'site_user'
DB_PASSWORD = 'Db-pass-7c1e9a'
DUMP_NAME = re.compile(r'db-[0-9]{8}-[0-9]{6}-[a-z0-9]{16}\.sql')

SITE_SQL = r"""
CREATE DATABASE site CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
USE site;
CREATE TABLE customers (
  id INT AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  note TEXT NULL,
  created TIMESTAMP NOT NULL DEFAULT '2020-01-01 00:00:00',
  balance DECIMAL(14,2) NULL,
  ratio DOUBLE NULL,
  flags BIT(5) NULL,
  kind ENUM('retail','wholesale') NULL,
  tags SET('new','vip','late') NULL,
  born DATE NULL,
  seen DATETIME(6) NULL
) ENGINE=InnoDB;
CREATE TABLE orders (
  id INT PRIMARY KEY,
  customer_id INT NULL,
  item VARCHAR(50) NOT NULL,
  CONSTRAINT fk_orders_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
    ON DELETE CASCADE
) ENGINE=InnoDB;
-- Sorts before the table it refers to, so loading needs foreign-key checks off.
CREATE TABLE addresses (
  customer_id INT NOT NULL,
  city VARCHAR(40) NOT NULL,
  CONSTRAINT fk_addresses_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
) ENGINE=InnoDB;
CREATE TABLE audit (id INT AUTO_INCREMENT PRIMARY KEY, order_id INT NOT NULL) ENGINE=InnoDB;
CREATE TABLE files (
  id INT PRIMARY KEY,
  content LONGBLOB NULL,
  digest BINARY(16) NULL,
  small VARBINARY(8) NULL
) ENGINE=InnoDB;
CREATE TABLE bulk (id INT PRIMARY KEY, payload VARCHAR(2000) NOT NULL) ENGINE=InnoDB;
CREATE TABLE `odd ``name`` é` (
  `col ``x`` ž` VARCHAR(20) NULL,
  `len` INT AS (CHAR_LENGTH(`col ``x`` ž`)) VIRTUAL
) ENGINE=MyISAM;
CREATE TABLE empty_table (id INT) ENGINE=InnoDB;

SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';
INSERT INTO customers (id, name, note, created, balance, ratio, flags, kind, tags, born, seen) VALUES
  (0, 'Nula', 'row with id zero', '2021-03-28 01:30:00', 0.00, 0, b'0', 'retail', '', '2000-02-29',
   '2021-01-01 00:00:00.000001'),
  (1, 'Příliš žluťoučký kůň úpěl ďábelské ódy 😀', 'line 1\nline 2\ttab \\ back \' quote " dq',
   '2024-10-27 02:30:00', -1234567890.12, 1.2345678901234567e-300, b'10101', 'wholesale',
   'new,vip', '1970-01-01', '2024-12-31 23:59:59.999999'),
  (2, CONCAT('nul', CHAR(0), 'byte'), NULL, DEFAULT, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, '', '', '2038-01-19 03:14:07', 99999999.99, 0.1, b'11111', NULL, 'late', NULL, NULL);
SET SESSION sql_mode = DEFAULT;
INSERT INTO customers (name) VALUES ('auto');

DELIMITER $$
CREATE TRIGGER orders_audit AFTER INSERT ON orders FOR EACH ROW
BEGIN
  INSERT INTO audit (order_id) VALUES (NEW.id);
END$$
DELIMITER ;

INSERT INTO addresses VALUES (0, 'Brno'), (1, 'Ústí nad Labem'), (1, 'Praha');
INSERT INTO orders VALUES (10, 1, 'Book'), (11, 1, 'Bike'), (12, 3, 'Apple'), (13, NULL, 'Bag');

INSERT INTO files VALUES
  (1, UNHEX('{all_bytes}'), UNHEX(MD5('x')), UNHEX('00FF00')),
  (2, '', NULL, ''),
  (3, NULL, UNHEX('000102030405060708090A0B0C0D0E0F'), NULL),
  (4, RANDOM_BYTES(1024), NULL, UNHEX('5C27220D0A1A00')),
  (5, REPEAT(UNHEX('00FF5C27'), 50000), NULL, NULL);

INSERT INTO bulk SELECT seq, CONCAT(seq, ':', REPEAT('ž', 600 + seq % 400)) FROM seq_1_to_3000;
INSERT INTO `odd ``name`` é` (`col ``x`` ž`) VALUES ('šest'), (NULL), ('`tick`');

-- big_orders sorts before the view it reads from.
CREATE VIEW customer_orders AS
  SELECT c.name, o.item FROM customers c JOIN orders o ON o.customer_id = c.id;
CREATE VIEW big_orders AS SELECT name, item FROM customer_orders WHERE item LIKE 'B%';

CREATE USER '{user}'@'127.0.0.1' IDENTIFIED BY '{password}';
GRANT SELECT, SHOW VIEW, TRIGGER ON site.* TO '{user}'@'127.0.0.1';
"""

DENY_ALL = 'Require all denied'


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for(check, what, seconds=30.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.1)
    raise RuntimeError('timed out waiting for ' + what)


def passes_file_name_rule(text):
    """The program accepts a reply only as one non-empty line free of these characters."""
    return text != '' and not any(c in text for c in '"*/:<>?\\|\r\n')


def quote_name(name):
    return '`' + name.replace('`', '``') + '`'


class MariaDb:
    def __init__(self, root):
        self.root = root
        self.datadir = os.path.join(root, 'data')
        self.socket = os.path.join(root, 'mysqld.sock')
        self.port = free_port()
        as_root = ['--user=root'] if os.geteuid() == 0 else []
        subprocess.run(['mariadb-install-db', '--no-defaults', '--datadir=' + self.datadir,
                        '--auth-root-authentication-method=normal', '--skip-test-db'] + as_root,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.log = open(os.path.join(root, 'mariadb.log'), 'wb')
        self.process = subprocess.Popen(
            ['mariadbd', '--no-defaults', '--datadir=' + self.datadir, '--socket=' + self.socket,
             '--port=' + str(self.port), '--bind-address=127.0.0.1', '--skip-name-resolve',
             '--pid-file=' + os.path.join(root, 'mysqld.pid'), '--innodb-buffer-pool-size=32M',
             '--log-error=' + os.path.join(root, 'mariadb.err')] + as_root,
            stdout=self.log, stderr=subprocess.STDOUT)
        try:
            wait_for(self._answers, 'MariaDB')
        except BaseException:
            self.stop()
            raise

    def _answers(self):
        if self.process.poll() is not None:
            raise RuntimeError('mariadbd exited; see ' + self.root)
        return self.client(['-e', 'SELECT 1'], check=False).returncode == 0

    def client(self, args, stdin=None, check=True, input=None, login=('root', '')):
        user, password = login
        # Through the environment, so no password shows in a failure's command line.
        env = dict(os.environ, MYSQL_PWD=password)
        return subprocess.run(['mariadb', '--no-defaults', '--socket=' + self.socket,
                               '--user=' + user, '--batch', '--skip-column-names',
                               '--default-character-set=utf8mb4'] + args,
                              stdin=stdin, input=input, capture_output=True, check=check, env=env)

    def load(self, sql):
        done = self.client([], check=False, input=sql.encode('utf-8'))
        if done.returncode != 0:
            raise RuntimeError(done.stderr.decode('utf-8', 'replace'))

    def query(self, sql, database=None):
        args = (['-D', database] if database else []) + ['-e', sql]
        out = self.client(args).stdout.decode('utf-8')
        return [line.split('\t') for line in out.splitlines()]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class PhpServer:
    def __init__(self, docroot, error_log, ini=()):
        self.port = free_port()
        self.output = open(error_log + '.server', 'wb')
        settings = [arg for setting in ini for arg in ('-d', setting)]
        self.process = subprocess.Popen(
            [PHP, '-d', 'error_log=' + error_log, '-d', 'display_errors=1'] + settings + ['-S',
             '127.0.0.1:%d' % self.port, '-t', docroot],
            stdout=self.output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            wait_for(self._listens, 'the PHP server')
        except BaseException:
            self.stop()
            raise

    def _listens(self):
        if self.process.poll() is not None:
            raise RuntimeError('php -S exited')
        try:
            socket.create_connection(('127.0.0.1', self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def get(self, path, query):
        url = 'http://127.0.0.1:%d/%s' % (self.port, path) + ('?' + query if query else '')
        try:
            with urllib.request.urlopen(url, timeout=60) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.output.close()


def make_hash(password):
    done = subprocess.run([PHP, HASHER], input=(password + '\n').encode('utf-8'),
                          capture_output=True, check=True)
    return done.stdout.decode('ascii').strip()


def php_text(text):
    return "'" + text.replace('\\', '\\\\').replace("'", "\\'") + "'"


def write_config(path, db, db_password, dump_dir, password_hash, prelude='', overrides=None):
    """Writes the dump script's configuration for the database "site" on db; overrides maps
    setting names to PHP expressions that replace the defaults."""
    settings = {'db_host': "'127.0.0.1'", 'db_port': str(db.port),
                'db_name': "'site'", 'db_user': php_text(DB_USER),
                'db_password': php_text(db_password), 'dump_dir': php_text(dump_dir),
                'password_hash': php_text(password_hash)}
    settings.update(overrides or {})
    with open(path, 'w') as f:
        f.write('<?php\n' + prelude + 'return [\n' + ''.join(
            "    '%s' => %s,\n" % item for item in settings.items()) + '];\n')


def table_checksums(test, db, database):
    """The checksum of every base table of database, by table name."""
    result = {}
    for name, kind in db.query('SHOW FULL TABLES', database):
        if kind == 'BASE TABLE':
            row = db.query('CHECKSUM TABLE %s.%s EXTENDED'
                           % (quote_name(database), quote_name(name)))[0]
            test.assertNotEqual(row[-1], 'NULL', name)
            result[name] = row[-1]
    return result


class DumpScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='murno-dump-')
        cls.docroot = os.path.join(cls.root, 'www')
        os.mkdir(cls.docroot)
        cls.error_log = os.path.join(cls.root, 'php-errors.log')
        cls.db = None
        cls.php = None
        try:
            cls.db = MariaDb(cls.root)
            all_bytes = bytes(range(256)).hex().upper()
            sql = (SITE_SQL.replace('{all_bytes}', all_bytes).replace('{user}', DB_USER)
                   .replace('{password}', DB_PASSWORD))
            cls.db.load(sql)
            cls.hash = make_hash(SCRIPT_PASSWORD)
            cls.php = PhpServer(cls.docroot, cls.error_log)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.php:
            cls.php.stop()
        if cls.db:
            cls.db.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    # --- helpers -------------------------------------------------------------------------

    def install(self, place, dump_dir, config_above=False, prelude='', **overrides):
        """Copies the script to www/<place>/ and writes its configuration; returns the URL path."""
        folder = os.path.join(self.docroot, place)
        os.makedirs(folder, exist_ok=True)
        shutil.copy(SCRIPT, folder)
        config_dir = os.path.dirname(folder) if config_above else folder
        write_config(os.path.join(config_dir, 'murno-dump.config.php'), self.db, DB_PASSWORD,
                     dump_dir, self.hash, prelude, overrides)
        return place + '/murno-dump.php'

    def request(self, path, password):
        query = None if password is None else 'zal=' + urllib.parse.quote(password, safe='')
        return self.php.get(path, query)

    def assert_no_secret_logged(self):
        with open(self.error_log, 'a+b') as f:
            f.seek(0)
            log = f.read()
        for secret in (SCRIPT_PASSWORD, DB_PASSWORD):
            # assertNotIn would print the log, and with it the password, on failure.
            self.assertFalse(secret.encode('utf-8') in log, 'a password is in the error log')
            self.assertFalse(urllib.parse.quote(secret, safe='').encode('ascii') in log,
                             'an encoded password is in the error log')

    def show_create(self, database, name):
        return self.db.query('SHOW CREATE TABLE %s.%s' % (quote_name(database), quote_name(name)))

    # --- tests ---------------------------------------------------------------------------

    def test_dump_loads_back_identically(self):
        dump_dir = os.path.join(self.docroot, 'roundtrip', 'db-backup')
        path = self.install('roundtrip', dump_dir)
        started = time.monotonic()
        status, body = self.request(path, SCRIPT_PASSWORD)
        elapsed = time.monotonic() - started
        print('dump request took %.2f s' % elapsed)

        self.assertEqual(status, 200)
        name = body.decode('ascii')
        self.assertRegex(name, '^' + DUMP_NAME.pattern + '$')
        self.assertTrue(passes_file_name_rule(name))
        self.assertEqual(sorted(os.listdir(dump_dir)), sorted(['.htaccess', 'index.html', name]))
        with open(os.path.join(dump_dir, '.htaccess')) as f:
            self.assertIn(DENY_ALL, f.read())
        self.assertEqual(os.path.getsize(os.path.join(dump_dir, 'index.html')), 0)
        dump = os.path.join(dump_dir, name)
        self.assertEqual(os.stat(dump).st_mode & 0o777, 0o600)
        with open(dump, 'rb') as f:
            text = f.read()
        self.assertGreater(text.count(b'INSERT INTO `bulk`'), 1, 'rows must be batched')
        self.assertTrue(text.rstrip().splitlines()[-1].startswith(b'-- Dump completed'))

        # Loaded the way a site owner would: by an account that owns only the new database.
        self.db.query('CREATE DATABASE restored CHARACTER SET latin1')
        self.db.query("CREATE USER 'owner'@'localhost' IDENTIFIED BY 'owner-pw';"
                      " GRANT ALL PRIVILEGES ON restored.* TO 'owner'@'localhost'")
        with open(dump, 'rb') as f:
            loaded = self.db.client(['-D', 'restored'], stdin=f, check=False,
                                    login=('owner', 'owner-pw'))
        self.assertEqual(loaded.returncode, 0, loaded.stderr.decode('utf-8', 'replace'))

        original = table_checksums(self, self.db, 'site')
        self.assertEqual(len(original), 8)
        self.assertEqual(table_checksums(self, self.db, 'restored'), original)
        for table in original:
            self.assertEqual(self.show_create('restored', table)[0][1:],
                             self.show_create('site', table)[0][1:], table)
        self.assertEqual(self.db.query('SHOW FULL TABLES', 'restored'),
                         self.db.query('SHOW FULL TABLES', 'site'))
        for view in ('customer_orders', 'big_orders'):
            rows = 'SELECT * FROM %s ORDER BY 1, 2' % view
            self.assertEqual(self.db.query(rows, 'restored'), self.db.query(rows, 'site'))
            create = self.db.query('SHOW CREATE VIEW ' + view, 'restored')[0][1]
            self.assertNotIn('`site`', create, 'a view must not point back to the old database')
        self.assertEqual(len(self.db.query('SELECT * FROM big_orders', 'restored')), 2)

        # The foreign key and the trigger are live again, and the trigger did not fire on load.
        self.assertEqual(self.db.query(
            "SELECT CONSTRAINT_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS"
            " WHERE CONSTRAINT_SCHEMA = 'restored' ORDER BY 1"),
            [['fk_addresses_customer'], ['fk_orders_customer']])
        refused = self.db.client(['-D', 'restored', '-e',
                                  "INSERT INTO orders VALUES (20, 4242, 'orphan')"], check=False)
        self.assertNotEqual(refused.returncode, 0)
        self.db.query("INSERT INTO orders VALUES (21, 0, 'Bolt')", 'restored')
        self.assertEqual(self.db.query('SELECT order_id FROM audit ORDER BY id DESC LIMIT 1',
                                       'restored'), [['21']])
        self.assert_no_secret_logged()

    def test_config_one_folder_above_and_unique_names(self):
        dump_dir = os.path.join(self.root, 'outside-web-root')
        path = self.install('upper/public', dump_dir, config_above=True)
        names = []
        for _ in range(3):
            status, body = self.request(path, SCRIPT_PASSWORD)
            self.assertEqual(status, 200)
            names.append(body.decode('ascii'))
        self.assertEqual(len(set(names)), 3)
        for name in names:
            self.assertTrue(passes_file_name_rule(name), name)
            self.assertTrue(os.path.isfile(os.path.join(dump_dir, name)))

    def test_filled_in_example_config_works(self):
        dump_dir = os.path.join(self.docroot, 'from-example', 'db-backup')
        path = self.install('from-example', dump_dir)
        with open(os.path.join(SOURCE_DIR, 'server', 'murno-dump.config.example.php')) as f:
            example = f.read()
        values = {'db_host': "'127.0.0.1'", 'db_port': str(self.db.port), 'db_name': "'site'",
                  'db_user': php_text(DB_USER), 'db_password': php_text(DB_PASSWORD),
                  'dump_dir': php_text(dump_dir), 'password_hash': php_text(self.hash)}
        for key, value in values.items():
            example, count = re.subn(r"('%s' => )[^\n]*," % key,
                                     lambda m: m.group(1) + value + ',', example)
            self.assertEqual(count, 1, key)
        with open(os.path.join(self.docroot, 'from-example', 'murno-dump.config.php'), 'w') as f:
            f.write(example)
        status, body = self.request(path, SCRIPT_PASSWORD)
        self.assertEqual(status, 200)
        self.assertTrue(os.path.isfile(os.path.join(dump_dir, body.decode('ascii'))))

    def test_wrong_or_missing_password_gets_empty_reply_and_writes_nothing(self):
        dump_dir = os.path.join(self.docroot, 'guarded', 'db-backup')
        path = self.install('guarded', dump_dir)
        for query in [None, 'zal=', 'zal=wrong', 'zal=' + urllib.parse.quote(SCRIPT_PASSWORD[:-1]),
                      'zal=' + urllib.parse.quote(SCRIPT_PASSWORD.upper()),
                      'zal=' + urllib.parse.quote(SCRIPT_PASSWORD + ' '),
                      'zal[]=' + urllib.parse.quote(SCRIPT_PASSWORD),
                      'password=' + urllib.parse.quote(SCRIPT_PASSWORD)]:
            with self.subTest(query=query):
                started = time.monotonic()
                status, body = self.php.get(path, query)
                self.assertEqual(body, b'')
                self.assertEqual(status, 403)
                self.assertGreaterEqual(time.monotonic() - started, 0.9)
                self.assertFalse(os.path.exists(dump_dir))
        self.assert_no_secret_logged()

    def test_failures_reply_empty_with_error_status(self):
        blocker = os.path.join(self.root, 'a-file')
        with open(blocker, 'w') as f:
            f.write('not a folder')
        cases = [
            ('bad-db-password', {'db_password': "'not-the-password'"}),
            ('unknown-database', {'db_name': "'no_such_db'"}),
            ('db-down', {'db_port': str(free_port())}),
            ('dump-dir-is-file', {'dump_dir': os.path.join(blocker, 'sub')}),
            ('no-hash', {'password_hash': "''"}),
            ('plain-password-as-hash', {'password_hash': php_text(SCRIPT_PASSWORD)}),
        ]
        # A fatal error cannot be caught; what PHP prints for it must still not reach the reply.
        fatal = "ini_set('display_errors', '1');\nrequire __DIR__ . '/redeclares.php';\n"
        cases.append(('fatal-error', {'prelude': fatal}))
        # A stray quote: PHP's parse message would quote the password that follows it.
        cases.append(('config-syntax-error', {'db_password': "'x' " + php_text(DB_PASSWORD)}))
        os.makedirs(os.path.join(self.docroot, 'fatal-error'))
        with open(os.path.join(self.docroot, 'fatal-error', 'redeclares.php'), 'w') as f:
            f.write('<?php\nnamespace MurnoDump;\nfunction quoteName() {}\n')
        for place, overrides in cases:
            with self.subTest(place=place):
                dump_dir = overrides.pop('dump_dir', os.path.join(self.root, 'failing-' + place))
                path = self.install(place, dump_dir, **overrides)
                status, body = self.request(path, SCRIPT_PASSWORD)
                self.assertEqual(body, b'')
                self.assertEqual(status, 500)
                if os.path.isdir(dump_dir):
                    leftovers = [n for n in os.listdir(dump_dir) if n.startswith('db-')]
                    self.assertEqual(leftovers, [])

        os.makedirs(os.path.join(self.docroot, 'unconfigured'))
        shutil.copy(SCRIPT, os.path.join(self.docroot, 'unconfigured'))
        status, body = self.request('unconfigured/murno-dump.php', SCRIPT_PASSWORD)
        self.assertEqual((status, body), (500, b''))

        with open(self.error_log, 'rb') as f:
            log = f.read().decode('utf-8', 'replace')
        self.assertIn('Access denied', log)
        self.assertIn('murno-dump.config.php not found', log)
        self.assert_no_secret_logged()

    def test_old_dumps_are_removed_and_existing_guard_files_kept(self):
        dump_dir = os.path.join(self.root, 'with-orphans')
        os.makedirs(dump_dir)
        now = time.time()
        files = {
            'db-20200101-000000-aaaaaaaaaaaaaaaa.sql': now - 2 * 86400,
            'db-20200101-000001-bbbbbbbbbbbbbbbb.sql.part': now - 2 * 86400,
            'db-20200101-000002-cccccccccccccccc.sql': now - 3600,
            'notes.sql': now - 5 * 86400,
            'db-old-by-hand.sql': now - 5 * 86400,
            '.htaccess': now - 5 * 86400,
        }
        for name, mtime in files.items():
            with open(os.path.join(dump_dir, name), 'w') as f:
                f.write('custom ' + name)
            os.utime(os.path.join(dump_dir, name), (mtime, mtime))
        path = self.install('orphans', dump_dir)
        status, body = self.request(path, SCRIPT_PASSWORD)
        self.assertEqual(status, 200)
        name = body.decode('ascii')
        self.assertEqual(sorted(os.listdir(dump_dir)), sorted([
            '.htaccess', 'index.html', name, 'db-20200101-000002-cccccccccccccccc.sql',
            'notes.sql', 'db-old-by-hand.sql']))
        with open(os.path.join(dump_dir, '.htaccess')) as f:
            self.assertEqual(f.read(), 'custom .htaccess')

    def test_dump_reads_one_snapshot(self):
        # The dump stalls on a locked table; a row committed meanwhile must not be in it.
        self.db.query("CREATE DATABASE snap; CREATE TABLE snap.early (n INT) ENGINE=InnoDB;"
                      " CREATE TABLE snap.late (note VARCHAR(40)) ENGINE=InnoDB;"
                      " INSERT INTO snap.early VALUES (1);"
                      " INSERT INTO snap.late VALUES ('seen-before');"
                      " GRANT SELECT ON snap.* TO '%s'@'127.0.0.1'" % DB_USER)
        dump_dir = os.path.join(self.root, 'snapshot')
        path = self.install('snapshot', dump_dir, db_name="'snap'")
        locker = subprocess.Popen(
            ['mariadb', '--no-defaults', '--socket=' + self.db.socket, '--user=root', '--batch',
             '--skip-column-names', '--unbuffered', '-D', 'snap'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            env=dict(os.environ, MYSQL_PWD=''))
        replies = []
        worker = threading.Thread(target=lambda: replies.append(
            self.request(path, SCRIPT_PASSWORD)))
        try:
            locker.stdin.write("LOCK TABLES late WRITE; SELECT 'locked';\n")
            locker.stdin.flush()
            self.assertEqual(locker.stdout.readline().strip(), 'locked')
            worker.start()
            wait_for(lambda: self.db.query(
                "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '%s'"
                " AND STATE = 'Waiting for table metadata lock'" % DB_USER) == [['1']],
                'the dump to wait for the locked table', 8)
            locker.stdin.write("INSERT INTO late VALUES ('added-during-dump'); UNLOCK TABLES;"
                               " SELECT 'unlocked';\n")
            locker.stdin.flush()
            self.assertEqual(locker.stdout.readline().strip(), 'unlocked')
        finally:
            locker.stdin.close()
            locker.wait(30)
            locker.stdout.close()
            worker.join(60)
        self.assertEqual(self.db.query('SELECT COUNT(*) FROM snap.late'), [['2']])
        status, body = replies[0]
        self.assertEqual(status, 200)
        with open(os.path.join(dump_dir, body.decode('ascii')), 'rb') as f:
            text = f.read()
        self.assertIn(b"'seen-before'", text)
        self.assertNotIn(b'added-during-dump', text)

    def test_hash_helper_reads_stdin_and_refuses_empty_input(self):
        for given in ['', '\n', '\r\n']:
            with self.subTest(given=given):
                done = subprocess.run([PHP, HASHER], input=given.encode(), capture_output=True)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, b'')
        done = subprocess.run([PHP, HASHER], input=(SCRIPT_PASSWORD + '\r\n').encode('utf-8'),
                              capture_output=True, check=True)
        printed = done.stdout.decode('ascii')
        self.assertFalse(SCRIPT_PASSWORD.encode('utf-8') in done.stdout + done.stderr,
                         'the helper shows the password')
        checked = subprocess.run(
            [PHP, '-r', 'echo password_verify(stream_get_contents(STDIN), $argv[1]) ? "yes" : "no";',
             printed.strip()], input=SCRIPT_PASSWORD.encode('utf-8'), capture_output=True,
            check=True)
        self.assertEqual(checked.stdout, b'yes')


if __name__ == '__main__':
    unittest.main(verbosity=2)
