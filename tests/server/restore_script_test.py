#!/usr/bin/python3
"""Drives the restore requests of server/murno-dump.php (load a dump in steps) through PHP's
built-in web server against a private MariaDB, and the run token of the dump request.

Uses the servers and helpers of dump_script_test.py; everything listens on 127.0.0.1.
"""
import os
import re
import shutil
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dump_script_test as hosting  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OLDER_SCRIPT = os.path.join(HERE, 'older-script', 'murno-dump.php')
LOADER = 'restorer'
LOADER_PASSWORD = 'Restore-pw-41b8'
REPLY_HEAD = 'murno-restore 1'


def upload_name(token):
    return 'db-20261217-120000-%s.sql' % token


class RestoreScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='murno-restore-')
        cls.docroot = os.path.join(cls.root, 'www')
        os.mkdir(cls.docroot)
        cls.error_log = os.path.join(cls.root, 'php-errors.log')
        cls.db = None
        cls.php = None
        cls.limited_php = None
        try:
            cls.db = hosting.MariaDb(cls.root)
            sql = (hosting.SITE_SQL.replace('{all_bytes}', bytes(range(256)).hex().upper())
                   .replace('{user}', hosting.DB_USER).replace('{password}', hosting.DB_PASSWORD))
            cls.db.load(sql)
            cls.db.load("CREATE USER '%s'@'127.0.0.1' IDENTIFIED BY '%s';"
                        " GRANT ALL PRIVILEGES ON `target%%`.* TO '%s'@'127.0.0.1';"
                        % (LOADER, LOADER_PASSWORD, LOADER))
            cls.hash = hosting.make_hash(hosting.SCRIPT_PASSWORD)
            cls.php = hosting.PhpServer(cls.docroot, cls.error_log,
                                        ini=['max_execution_time=0'])
            cls.limited_php = hosting.PhpServer(cls.docroot, cls.error_log + '.limited',
                                                ini=['max_execution_time=2'])
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for server in (cls.php, cls.limited_php):
            if server:
                server.stop()
        if cls.db:
            cls.db.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    # --- helpers -------------------------------------------------------------------------

    def install(self, place, database, user=LOADER, password=LOADER_PASSWORD, script=None):
        """The script in www/<place>/ for database, its dump folder www/<place>/db; returns the
        URL path and the dump folder."""
        folder = os.path.join(self.docroot, place)
        dump_dir = os.path.join(folder, 'db')
        os.makedirs(dump_dir, exist_ok=True)
        shutil.copy(script or hosting.SCRIPT, os.path.join(folder, 'murno-dump.php'))
        hosting.write_config(os.path.join(folder, 'murno-dump.config.php'), self.db, password,
                             dump_dir, self.hash,
                             overrides={'db_name': hosting.php_text(database),
                                        'db_user': hosting.php_text(user)})
        return place + '/murno-dump.php', dump_dir

    def post(self, path, fields, server=None, password=hosting.SCRIPT_PASSWORD):
        server = server or self.php
        body = urllib.parse.urlencode(dict(fields, zal=password)).encode('ascii')
        url = 'http://127.0.0.1:%d/%s' % (server.port, path)
        try:
            with urllib.request.urlopen(url, data=body, timeout=120) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def ask(self, path, fields, server=None, password=hosting.SCRIPT_PASSWORD):
        """A restore request whose reply must be the new script's; returns status and fields."""
        status, body = self.post(path, fields, server, password)
        lines = body.decode('utf-8').splitlines()
        self.assertEqual(lines[:1], [REPLY_HEAD], body)
        return status, dict(line.split('=', 1) for line in lines[1:])

    def load_all(self, path, name, server=None, **extra):
        """Loads name in steps until done; returns the number of steps."""
        steps = 0
        offset = 0
        while True:
            status, reply = self.ask(path, dict(extra, murno='load', file=name), server)
            self.assertEqual(status, 200, reply)
            self.assertNotIn('error', reply)
            self.assertGreaterEqual(int(reply['offset']), offset)
            offset = int(reply['offset'])
            steps += 1
            if reply['done'] == '1':
                self.assertEqual(reply['offset'], reply['size'])
                return steps
            self.assertLess(steps, 100000)

    def make_dump(self, database, token=None):
        """A dump of database made by the script itself; returns its path."""
        path, dump_dir = self.install('dump-' + database, database, hosting.DB_USER,
                                      hosting.DB_PASSWORD) if database == 'site' else \
            self.install('dump-' + database, database)
        query = 'zal=' + urllib.parse.quote(hosting.SCRIPT_PASSWORD, safe='')
        if token:
            query += '&run=' + token
        status, body = self.php.get(path, query)
        self.assertEqual(status, 200)
        return os.path.join(dump_dir, body.decode('ascii'))

    def fresh_database(self, name):
        self.db.query('DROP DATABASE IF EXISTS `%s`; CREATE DATABASE `%s`'
                      ' CHARACTER SET utf8mb4' % (name, name))

    def assert_same_database(self, loaded, original):
        checksums = hosting.table_checksums(self, self.db, original)
        self.assertEqual(hosting.table_checksums(self, self.db, loaded), checksums)
        for table in checksums:
            self.assertEqual(self.db.query('SHOW CREATE TABLE `%s`.%s' % (
                loaded, hosting.quote_name(table)))[0][1:], self.db.query(
                'SHOW CREATE TABLE `%s`.%s' % (original, hosting.quote_name(table)))[0][1:])
        self.assertEqual(self.db.query('SHOW FULL TABLES', loaded),
                         self.db.query('SHOW FULL TABLES', original))
        self.assertEqual(self.db.query(
            "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS"
            " WHERE TRIGGER_SCHEMA = '%s' ORDER BY 1" % loaded), self.db.query(
            "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS"
            " WHERE TRIGGER_SCHEMA = '%s' ORDER BY 1" % original))

    # --- tests ---------------------------------------------------------------------------

    def test_info_reports_protocol_and_time_limit(self):
        path, _ = self.install('info', 'target_info')
        for server, limit in ((self.php, '0'), (self.limited_php, '2')):
            status, reply = self.ask(path, {'murno': 'info'}, server)
            self.assertEqual((status, reply), (200, {'max_execution_time': limit}))

    def test_own_dump_loads_statement_by_statement_identically(self):
        dump = self.make_dump('site')
        path, dump_dir = self.install('whole', 'target_whole')
        self.fresh_database('target_whole')
        name = upload_name('wholewholewhole1')
        shutil.copy(dump, os.path.join(dump_dir, name))

        # One statement a step: every boundary of the dump is a point to resume from, and the
        # session set up at its start (foreign-key checks off, modes) must hold in every step.
        steps = self.load_all(path, name, limit='1')
        self.assertGreater(steps, 30)
        self.assert_same_database('target_whole', 'site')
        self.assertEqual(self.db.query('SELECT COUNT(*) FROM target_whole.audit'),
                         self.db.query('SELECT COUNT(*) FROM site.audit'),
                         'the trigger fired while the rows were loaded')

        status, reply = self.ask(path, {'murno': 'finish', 'file': name})
        self.assertEqual((status, reply), (200, {'finished': '1'}))
        self.assertEqual(os.listdir(dump_dir), [])

    def test_progress_survives_a_rerun_and_a_repeated_step(self):
        dump = self.make_dump('site')
        path, dump_dir = self.install('resume', 'target_resume')
        self.fresh_database('target_resume')
        name = upload_name('resumeresumeres1')
        shutil.copy(dump, os.path.join(dump_dir, name))
        status, first = self.ask(path, {'murno': 'load', 'file': name, 'limit': '25'})
        self.assertEqual((status, first['done']), (200, '0'))
        # A client that lost the reply (or a new run) learns where the host is ...
        status, info = self.ask(path, {'murno': 'info', 'file': name})
        self.assertEqual((info['offset'], info['size']), (first['offset'], first['size']))
        self.assertEqual(info['size'], str(os.path.getsize(dump)))
        # ... and the next step goes on from there instead of loading rows twice.
        self.load_all(path, name)
        self.assert_same_database('target_resume', 'site')
        # A finished load asked again changes nothing.
        status, again = self.ask(path, {'murno': 'load', 'file': name})
        self.assertEqual((again['done'], again['statements']), ('1', '0'))
        self.assert_same_database('target_resume', 'site')

    def test_statements_are_cut_as_the_mysql_client_cuts_them(self):
        cases = {
            'delimiter in strings': "CREATE TABLE t (a INT, b TEXT);\n"
            "INSERT INTO t VALUES (1, 'a;b\nc;'), (2, \"x;\n\ny\"), (3, ';');\n",
            'escaped and doubled quotes': "CREATE TABLE t (a INT, b TEXT);\n"
            "INSERT INTO t VALUES (1, 'it\\'s; ok'), (2, 'dbl '' q;'), (3, 'bs \\\\'),"
            " (4, \"d\\\";\"), (5, 'x\\\\');\nINSERT INTO t VALUES (6, '\\\\\\\\');\n",
            'comments': "-- lead; 'not a quote\n# hash; \"x\n/* block; 'q */\n"
            "CREATE TABLE t (a INT, b TEXT); -- tail; '\n"
            "/*!40101 SET @x = 5 */;\nINSERT /* in; ' */ INTO t VALUES (1, 'keep -- this;'),"
            " (@x, '# and this;'), (3, '/* and; this */');\n-- last\n",
            'names with delimiters': "CREATE TABLE `t` (`a;b` INT, `c``;d` TEXT);\n"
            "INSERT INTO t VALUES (1, 'v');\n",
            'double dash without blank': "CREATE TABLE t (a INT, b TEXT);\n"
            "INSERT INTO t VALUES (5--2, 'minus minus');\n",
            'delimiter blocks': "CREATE TABLE t (a INT, b TEXT);\nDELIMITER $$\n"
            "CREATE TRIGGER t_b BEFORE INSERT ON t FOR EACH ROW\nBEGIN\n"
            "  SET NEW.b = CONCAT(NEW.b, ';x');\n  SET NEW.a = NEW.a + 1;\nEND$$\n"
            "delimiter ;\nINSERT INTO t VALUES (1, 'y');\nDELIMITER //\n"
            "INSERT INTO t VALUES (10, 'z;')//\nDELIMITER ;\nINSERT INTO t VALUES (20, 'w');\n",
            'carriage returns and no final delimiter': "\ufeffCREATE TABLE t (a INT, b TEXT);\r\n"
            "INSERT INTO t VALUES (1, 'crlf;')\r\n;\r\nINSERT INTO t VALUES (2, 'end')",
            'empty statements': ";;\nCREATE TABLE t (a INT, b TEXT);\n;\n"
            "INSERT INTO t VALUES (1, 'a');;\n",
        }
        path, dump_dir = self.install('tricky', 'target_tricky')
        for number, (case, sql) in enumerate(sorted(cases.items())):
            with self.subTest(case=case):
                self.fresh_database('target_tricky')
                self.fresh_database('target_reference')
                loaded = self.db.client(['-D', 'target_reference'], input=sql.encode('utf-8'),
                                        check=False)
                self.assertEqual(loaded.returncode, 0, loaded.stderr)
                name = upload_name('tricky%010d' % number)
                with open(os.path.join(dump_dir, name), 'wb') as f:
                    f.write(sql.encode('utf-8'))
                for limit in ('1', '1000'):
                    self.fresh_database('target_tricky')
                    if os.path.exists(os.path.join(dump_dir, name + '.progress')):
                        os.unlink(os.path.join(dump_dir, name + '.progress'))
                    self.load_all(path, name, limit=limit)
                    self.assertEqual(
                        hosting.table_checksums(self, self.db, 'target_tricky'),
                        hosting.table_checksums(self, self.db, 'target_reference'))
                    self.assertNotEqual(self.db.query('SELECT * FROM t', 'target_tricky'), [])

    def test_time_limit_of_two_seconds_still_loads_a_large_dump(self):
        self.db.load("CREATE DATABASE big; USE big; CREATE TABLE big.rows (id INT PRIMARY KEY,"
                     " payload TEXT) ENGINE=InnoDB;"
                     " INSERT INTO big.rows SELECT seq, REPEAT(SHA2(seq, 256), 16)"
                     " FROM seq_1_to_100000;"
                     " GRANT ALL PRIVILEGES ON big.* TO '%s'@'127.0.0.1';" % LOADER)
        dump = self.make_dump('big')
        self.assertGreater(os.path.getsize(dump), 50 * 1024 * 1024)
        path, dump_dir = self.install('limited', 'target_big')
        self.fresh_database('target_big')
        name = upload_name('bigbigbigbigbig1')
        shutil.move(dump, os.path.join(dump_dir, name))
        steps = self.load_all(path, name, self.limited_php, budget='10')
        self.assertGreater(steps, 1)
        self.assertEqual(hosting.table_checksums(self, self.db, 'target_big'),
                         hosting.table_checksums(self, self.db, 'big'))

    def test_refused_requests_change_nothing(self):
        path, dump_dir = self.install('refusals', 'target_refusals')
        self.fresh_database('target_refusals')
        name = upload_name('refusalsrefusal1')
        with open(os.path.join(dump_dir, name), 'w') as f:
            f.write('CREATE TABLE t (a INT);\n')
        with open(os.path.join(self.root, 'outside.sql'), 'w') as f:
            f.write('CREATE TABLE outside (a INT);\n')
        with open(os.path.join(dump_dir, 'notes.sql'), 'w') as f:
            f.write('CREATE TABLE notes (a INT);\n')
        before = sorted(os.listdir(dump_dir))
        cases = [
            ({'murno': 'load', 'file': name}, 'wrong password', 403, 'password'),
            ({'murno': 'load', 'file': name}, '', 403, 'password'),
            ({'murno': 'load', 'file': '../../outside.sql'}, None, 400, 'name'),
            ({'murno': 'load', 'file': 'notes.sql'}, None, 400, 'name'),
            ({'murno': 'load', 'file': name + '.progress'}, None, 400, 'name'),
            ({'murno': 'load', 'file': '/' + name}, None, 400, 'name'),
            ({'murno': 'load'}, None, 400, 'name'),
            ({'murno': 'load', 'file': upload_name('nosuchfilenosuch')}, None, 404, 'missing'),
            ({'murno': 'finish', 'file': '.htaccess'}, None, 400, 'name'),
            ({'murno': 'drop'}, None, 400, 'request'),
        ]
        for fields, password, status, error in cases:
            with self.subTest(fields=fields, password=password):
                given = hosting.SCRIPT_PASSWORD if password is None else password
                got, reply = self.ask(path, fields, password=given)
                self.assertEqual((got, reply), (status, {'error': error}))
                self.assertEqual(self.db.query('SHOW TABLES', 'target_refusals'), [])
                self.assertEqual(sorted(os.listdir(dump_dir)), before)

    def test_failing_statement_is_named_by_offset_without_its_text(self):
        path, dump_dir = self.install('failing', 'target_failing')
        self.fresh_database('target_failing')
        good = "CREATE TABLE t (a INT);\nINSERT INTO t VALUES (1);\n"
        bad = "INSERT INTO t VALUES ('secret-marker' syntax error);\n"
        name = upload_name('failingfailingf1')
        with open(os.path.join(dump_dir, name), 'w') as f:
            f.write(good + bad + "INSERT INTO t VALUES (2);\n")
        status, body = self.post(path, {'murno': 'load', 'file': name})
        self.assertNotIn(b'secret-marker', body)
        self.assertNotIn(b'syntax', body)
        status, reply = self.ask(path, {'murno': 'load', 'file': name})
        # The offset is where the last statement that loaded ends.
        self.assertEqual(reply, {'error': 'sql', 'code': '1064', 'offset': str(good.rindex(';') + 1),
                                 'size': str(len(good + bad) + 26)})
        self.assertEqual(self.db.query('SELECT a FROM t', 'target_failing'), [['1']])
        with open(self.error_log, 'rb') as f:
            self.assertNotIn(b'secret-marker', f.read())

    def test_older_script_refuses_without_a_change(self):
        path, dump_dir = self.install('older', 'target_older', script=OLDER_SCRIPT)
        self.fresh_database('target_older')
        name = upload_name('olderolderolder1')
        with open(os.path.join(dump_dir, name), 'w') as f:
            f.write('CREATE TABLE t (a INT);\n')
        before = sorted(os.listdir(dump_dir))
        for request in ('info', 'load'):
            with self.subTest(request=request):
                status, body = self.post(path, {'murno': request, 'file': name})
                self.assertFalse(body.decode('utf-8', 'replace').startswith(REPLY_HEAD))
                self.assertEqual(status, 403)
                self.assertEqual(sorted(os.listdir(dump_dir)), before)
                self.assertEqual(self.db.query('SHOW TABLES', 'target_older'), [])

    def test_run_token_becomes_the_dump_name_suffix(self):
        self.fresh_database('target_token')
        pattern = re.compile(r'^db-[0-9]{8}-[0-9]{6}-([a-z0-9]{16})\.sql$')
        cases = [('0123456789abcdef', True), ('zzzzzzzzzzzzzzzz', True),
                 ('0123456789ABCDEF', False), ('0123456789abcde', False),
                 ('0123456789abcdef0', False), ('../../etc/passwd', False), ('', False)]
        for token, kept in cases:
            with self.subTest(token=token):
                dump = self.make_dump('target_token', token)
                found = pattern.match(os.path.basename(dump))
                self.assertTrue(found, dump)
                self.assertEqual(found.group(1) == token, kept)
                self.assertTrue(os.path.isfile(dump))


if __name__ == '__main__':
    unittest.main(verbosity=2)
