<?php
// Prints the password_hash() value of a password for murno-dump.config.php.
// Usage: php murno-hash.php   (then type the password and press Enter)
// The password is read from standard input, never from the command line, so it stays out
// of the shell history and the process list.

declare(strict_types=1);

$interactive = stream_isatty(STDIN);
$echoOff = false;
if ($interactive) {
    fwrite(STDERR, 'Password for the Murno dump script: ');
    // Hide the typed password where the terminal allows it.
    if (function_exists('exec')) {
        @exec('stty -echo 2>/dev/null', $ignored, $status);
        $echoOff = $status === 0;
    }
}
$line = fgets(STDIN);
if ($echoOff) {
    @exec('stty echo 2>/dev/null');
}
if ($interactive) {
    fwrite(STDERR, "\n");
}

$password = $line === false ? '' : rtrim($line, "\r\n");
if ($password === '') {
    fwrite(STDERR, "No password given.\n");
    exit(1);
}
echo password_hash($password, PASSWORD_DEFAULT), "\n";
