<?php
// Settings of murno-dump.php. Copy this file to murno-dump.config.php, either beside
// murno-dump.php or (better) one folder above it, outside the web root, and fill it in.
// Being a .php file, it is run rather than shown if someone requests it over HTTP.

return [
    // Database connection, as your hosting's control panel shows it.
    'db_host' => 'localhost',
    'db_port' => 3306,
    // Set to the server's socket path to connect through it instead of host and port.
    'db_socket' => '',
    'db_name' => 'my_database',
    'db_user' => 'my_database_user',
    'db_password' => 'the database password',

    // Folder on the web server where the dump is written, as a file-system path for PHP.
    // It must be the same folder that you enter in Murno as the folder in which the dump
    // is stored, as your FTP account sees it (for example "/db-backup").
    'dump_dir' => __DIR__ . '/db-backup',

    // Murno's script password, stored only as a hash. Make it with:
    //     php murno-hash.php
    // then type the password and paste the printed value (it starts with "$2y$") between
    // the quotes below.
    'password_hash' => '',

    // Permissions of each dump file. 0600 lets only the account that runs PHP read it; use
    // 0644 only if your FTP account cannot download the dump otherwise.
    'dump_file_mode' => 0600,
];
