#!/usr/bin/python3
"""A hosting with the shipped dump script and a private MariaDB, for the program's tests.

Starts MariaDB in ROOT (socket ROOT/mysqld.sock, database "site" owned by the script's
account), copies server/murno-dump.php (or --script) to ROOT/www/ with its configuration
(dump folder ROOT/www/db), runs PHP's built-in server on 127.0.0.1 and prints "READY <port>".
Stops both on SIGTERM or when the process that started it ends.

Usage: script_hosting.py --root ROOT --password SCRIPT_PASSWORD [--script FILE]
                         [--php-ini NAME=VALUE ...]
"""
import argparse
import os
import shutil
import signal
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'server'))
import dump_script_test as hosting  # noqa: E402
import daemon_peer  # noqa: E402

DB_USER = 'site_owner'
DB_PASSWORD = 'Owner-pw-5d0c'


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--root', required=True)
    parser.add_argument('--password', required=True)
    parser.add_argument('--script', default=hosting.SCRIPT)
    parser.add_argument('--php-ini', action='append', default=[])
    args = parser.parse_args()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    daemon_peer._die_with_parent()

    www = os.path.join(args.root, 'www')
    os.makedirs(os.path.join(www, 'db'), exist_ok=True)
    db = hosting.MariaDb(args.root)
    php = None
    try:
        db.load("CREATE DATABASE site CHARACTER SET utf8mb4;"
                " CREATE USER '%s'@'127.0.0.1' IDENTIFIED BY '%s';"
                " GRANT ALL PRIVILEGES ON site.* TO '%s'@'127.0.0.1';"
                % (DB_USER, DB_PASSWORD, DB_USER))
        shutil.copy(args.script, os.path.join(www, 'murno-dump.php'))
        hosting.write_config(os.path.join(www, 'murno-dump.config.php'), db, DB_PASSWORD,
                             os.path.join(www, 'db'), hosting.make_hash(args.password),
                             overrides={'db_user': hosting.php_text(DB_USER)})
        php = hosting.PhpServer(www, os.path.join(args.root, 'php-errors.log'), args.php_ini)
        print('READY %d' % php.port, flush=True)
        while not stop.wait(0.5):
            pass
    finally:
        if php:
            php.stop()
        db.stop()


if __name__ == '__main__':
    main()
