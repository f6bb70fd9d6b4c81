#!/usr/bin/python3
"""One whole backup by murno-backup against a hosting made of real peers on 127.0.0.1.

The hosting: a private MariaDB with the site's database, server/murno-dump.php under PHP's
built-in web server writing its dumps into a folder inside the web folder, and the FTP test
server serving the account's files. murno-backup runs with a throwaway HOME and
XDG_CONFIG_HOME, so the settings of the user running the test are never touched.

The path of murno-backup comes from the environment variable MURNO_BACKUP.
"""
import os
import secrets
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse
import zipfile

from dump_script_test import (DB_USER, DUMP_NAME, SCRIPT, MariaDb, make_hash, table_checksums,
                              write_config)

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVERS = os.path.join(SOURCE_DIR, 'tests', 'servers')

PYTHON = '/usr/bin/python3'
FTP_USER = 'web'
DUMP_FOLDER = 'zalohy-db'  # inside www/, where the sample site keeps it
RUN_SECONDS = 120

SITE_SQL = r"""
CREATE DATABASE site CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
USE site;
CREATE TABLE customers (
  id INT AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  note TEXT NULL,
  balance DECIMAL(10,2) NULL
) ENGINE=InnoDB;
CREATE TABLE orders (
  id INT PRIMARY KEY,
  customer_id INT NOT NULL,
  item VARCHAR(50) NOT NULL,
  CONSTRAINT fk_orders_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
) ENGINE=InnoDB;
CREATE TABLE files (id INT PRIMARY KEY, content BLOB NULL) ENGINE=InnoDB;
INSERT INTO customers (name, note, balance) VALUES
  ('Pekařství U Lípy', 'line 1\nline 2 \'quoted\' \\ back', 1234.50),
  ('Žluťoučký kůň 😀', NULL, -7.25),
  ('', '', NULL);
INSERT INTO orders VALUES (10, 1, 'Chléb'), (11, 1, 'Rohlík'), (12, 2, 'Koláč');
INSERT INTO files VALUES (1, UNHEX('{all_bytes}')), (2, ''), (3, NULL);
CREATE USER '{user}'@'127.0.0.1' IDENTIFIED BY '{password}';
GRANT SELECT, SHOW VIEW, TRIGGER ON site.* TO '{user}'@'127.0.0.1';
"""


def new_password(special=''):
    return 'Pw-' + secrets.token_hex(10) + special


def start_server(args, output):
    """Starts a test server from tests/servers; returns the process and its port."""
    process = subprocess.Popen([PYTHON] + args, stdout=subprocess.PIPE, stderr=output,
                               stdin=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    if not line.startswith('READY '):
        process.kill()
        process.wait()
        raise RuntimeError('%s did not start' % os.path.basename(args[0]))
    return process, int(line.split()[1])


def stop_server(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    process.stdout.close()


def tree_files(top):
    """Every file below top with its bytes, named relative to top with "/" between folders;
    a folder below top that holds nothing as its name with a trailing "/" and no bytes."""
    files = {}
    for folder, subfolders, names in os.walk(top):
        if folder != top and not subfolders and not names:
            files[os.path.relpath(folder, top).replace(os.sep, '/') + '/'] = b''
        for name in names:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                files[os.path.relpath(path, top).replace(os.sep, '/')] = f.read()
    return files


class BackupEndToEndTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = os.environ.get('MURNO_BACKUP', '')
        if not os.access(cls.program, os.X_OK):
            raise RuntimeError('MURNO_BACKUP must name the murno-backup program')
        cls.root = tempfile.mkdtemp(prefix='murno-e2e-')
        cls.hosting = os.path.join(cls.root, 'hosting')
        cls.www = os.path.join(cls.hosting, 'www')
        cls.dump_dir = os.path.join(cls.www, DUMP_FOLDER)
        cls.ftp_log = os.path.join(cls.root, 'ftp-commands.log')
        cls.php_errors = os.path.join(cls.root, 'php-errors.log')
        cls.server_output = open(os.path.join(cls.root, 'servers.err'), 'wb')
        cls.ftp_password = new_password()
        # Characters that mean something in a URL must still reach the script intact.
        cls.script_password = new_password(' &#+%?=/ žluť')
        cls.db_password = new_password()
        cls.wrong_password = new_password()
        cls.db = cls.ftp = cls.php = None
        try:
            os.makedirs(os.path.join(cls.root, 'mariadb'))
            cls.db = MariaDb(os.path.join(cls.root, 'mariadb'))
            sql = (SITE_SQL.replace('{all_bytes}', bytes(range(256)).hex())
                   .replace('{user}', DB_USER).replace('{password}', cls.db_password))
            cls.db.load(sql)

            subprocess.run([PYTHON, os.path.join(SERVERS, 'sample_site.py'), '--root',
                            cls.hosting], check=True)
            # The script lives in the web folder like on a real hosting; its settings lie one
            # folder above, out of reach of both the web server and the backup.
            shutil.copy(SCRIPT, cls.www)
            write_config(os.path.join(cls.hosting, 'murno-dump.config.php'), cls.db,
                         cls.db_password, cls.dump_dir, make_hash(cls.script_password))

            cls.ftp, cls.ftp_port = start_server(
                [os.path.join(SERVERS, 'ftp_server.py'), '--root', cls.hosting,
                 '--user', FTP_USER, '--password', cls.ftp_password, '--log', cls.ftp_log],
                cls.server_output)
            cls.php, cls.php_port = start_server(
                [os.path.join(SERVERS, 'php_server.py'), '--docroot', cls.www,
                 '--error-log', cls.php_errors], cls.server_output)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for server in (cls.php, cls.ftp):
            if server:
                stop_server(server)
        if cls.db:
            cls.db.stop()
        cls.server_output.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    # --- helpers -------------------------------------------------------------------------

    def make_profile(self, name, script_password):
        """Writes a throwaway profile; returns its environment and its archive folder."""
        home = os.path.join(self.root, name, 'home')
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'))
        env.pop('XDG_DOCUMENTS_DIR', None)
        target = os.path.join(self.root, name, 'archives') + '/'
        for setting in ['FtpAddress=127.0.0.1:%d' % self.ftp_port, 'FtpUserName=' + FTP_USER,
                        'FtpDir=/www/',
                        'BackupScript=http://127.0.0.1:%d/murno-dump.php' % self.php_port,
                        'DbBackupDir=/www/%s/' % DUMP_FOLDER, 'TargetDir=' + target]:
            self.call([self.program, '--set', setting], env)
        for key, password in (('FtpPassword', self.ftp_password),
                              ('BackupPassword', script_password)):
            self.call([self.program, '--set-password', key], env, password + '\n')
        return env, target

    def call(self, args, env, stdin=''):
        done = subprocess.run(args, env=env, input=stdin.encode('utf-8'), capture_output=True,
                              timeout=RUN_SECONDS)
        self.assert_no_password(done.stdout + done.stderr)
        # The output is free of passwords, so it may be shown.
        self.assertEqual(done.returncode, 0, done.stderr.decode('utf-8', 'replace'))

    def backup(self, env):
        done = subprocess.run([self.program], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=RUN_SECONDS)
        output = done.stdout + done.stderr
        self.assert_no_password(output)
        return done.returncode, output.decode('utf-8')

    def assert_no_password(self, output):
        for secret in (self.ftp_password, self.script_password, self.db_password,
                       self.wrong_password):
            # assertNotIn would print the output, and with it the password, on failure.
            for form in (secret, urllib.parse.quote(secret, safe=''),
                         urllib.parse.quote_plus(secret)):
                self.assertFalse(form.encode('utf-8') in output, 'a password is in the output')

    def ftp_commands(self):
        with open(self.ftp_log, encoding='utf-8') as f:
            return f.read().splitlines()

    def dumps_on_host(self):
        return sorted(n for n in os.listdir(self.dump_dir) if n.startswith('db-'))

    def log_lines(self, log):
        """The texts of the program's log lines, without their time stamps."""
        return [line.split(': ', 1)[1] if ': ' in line else line for line in log.splitlines()]

    # --- tests ---------------------------------------------------------------------------

    def test_backup_archives_site_and_database_and_removes_dump(self):
        env, target = self.make_profile('good', self.script_password)
        site_before = tree_files(self.www)

        status, log = self.backup(env)
        self.assertEqual(status, 0, log)
        texts = self.log_lines(log)
        self.assertIn('Záloha dat byla dokončena', texts, log)
        replies = [text for text in texts if DUMP_NAME.fullmatch(text)]
        self.assertEqual(len(replies), 1, log)
        dump_name = replies[0]
        # The script's reply is logged right after the wait, before any download.
        waiting = texts.index('Čekám na ukončení zálohy databáze (max. dvě minuty)')
        self.assertEqual(texts.index(dump_name), waiting + 1, log)

        # The dump left the host again; the guard files the script made stay.
        self.assertEqual(sorted(os.listdir(self.dump_dir)), ['.htaccess', 'index.html'])
        self.assertIn('DELE ' + dump_name, self.ftp_commands())
        self.assertEqual(tree_files(self.www), site_before | {
            DUMP_FOLDER + '/index.html': b''})

        archives = os.listdir(target)
        self.assertEqual(len(archives), 1, archives)
        self.assertTrue(archives[0].startswith(FTP_USER + '-'), archives[0])
        self.assertTrue(archives[0].endswith('.zip'), archives[0])
        with zipfile.ZipFile(os.path.join(target, archives[0])) as archive:
            self.assertIsNone(archive.testzip())
            entries = {info.filename: archive.read(info) for info in archive.infolist()}
        dump = entries.pop(DUMP_FOLDER + '/' + dump_name, None)
        self.assertIsNotNone(dump, sorted(entries))
        self.assertEqual(sorted(entries), sorted(tree_files(self.www)))
        for name, data in tree_files(self.www).items():
            self.assertTrue(entries[name] == data, name + ' differs in the archive')

        # The archived dump restores the database as it was.
        self.assertTrue(dump.rstrip().splitlines()[-1].startswith(b'-- Dump completed'))
        self.db.query('CREATE DATABASE restored')
        loaded = self.db.client(['-D', 'restored'], input=dump, check=False)
        self.assertEqual(loaded.returncode, 0, loaded.stderr.decode('utf-8', 'replace'))
        original = table_checksums(self, self.db, 'site')
        self.assertEqual(sorted(original), ['customers', 'files', 'orders'])
        self.assertEqual(table_checksums(self, self.db, 'restored'), original)

        # Nothing is left behind in the profile's temporary folder.
        self.assertFalse(os.path.exists(os.path.join(env['HOME'], 'Documents', 'Murno', 'tmp')))

    def test_wrong_script_password_ends_run_before_download(self):
        env, target = self.make_profile('wrong', self.wrong_password)
        commands_before = len(self.ftp_commands())
        dumps_before = self.dumps_on_host()

        status, log = self.backup(env)
        self.assertEqual(status, 1, log)
        texts = self.log_lines(log)
        self.assertIn('Záloha databáze se nepovedla! Špatně zadané heslo?', texts, log)
        self.assertNotIn('Záloha dat byla dokončena', texts, log)
        self.assertFalse(any(DUMP_NAME.search(text) for text in texts), log)

        # The run logged in before asking the script (so that a refused login stops it before
        # a dump exists), but asked the FTP server for nothing else; no archive was made and
        # the script left no dump behind. The protocol is auto: TLS is asked for first, and
        # this server offers none.
        self.assertEqual(self.ftp_commands()[commands_before:],
                         ['AUTH TLS', 'AUTH SSL', 'USER web', 'PASS ******', 'PWD', 'FEAT',
                          'QUIT'])
        self.assertFalse(os.path.exists(target) and os.listdir(target))
        self.assertEqual(self.dumps_on_host(), dumps_before)
        documents = os.path.join(env['HOME'], 'Documents', 'Murno')
        self.assertFalse(os.path.exists(os.path.join(documents, 'tmp')))
        self.assertEqual([n for n in os.listdir(documents) if n.endswith('.zip')]
                         if os.path.isdir(documents) else [], [])


if __name__ == '__main__':
    unittest.main(verbosity=2)
