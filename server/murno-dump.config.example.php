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

    // Folder where the dump is written, as PHP sees it on the server's disk. Your FTP account
    // sees the same folder under another path (for example "/www/db-backup"); that FTP path
    // is what you enter in Murno. Put it inside the web folder that Murno downloads, or the
    // dump never reaches the backup archive. The script creates the folder if needed and
    // puts a deny-all .htaccess and an empty index.html into it.
    'dump_dir' => '/home/my_account/www/db-backup',

    // Murno's script password, stored only as a hash. Make it with:
    //     php murno-hash.php
    // then type the password and paste the printed value (it starts with "$2y$") between
    // the quotes below.
    'password_hash' => '',

    // Permissions of each dump file. 0600 lets only the account that runs PHP read it; use
    // 0644 only if your FTP account cannot download the dump otherwise.
    'dump_file_mode' => 0600,
];
