<?php
// Answers the way careless pages do: the request quoted back, in every form a server or a
// framework renders it. The file name chooses the answer (status and whether it is HTML);
// the other names in this folder include this file.
$mode = basename($_SERVER['SCRIPT_NAME'], '.php');
$uri = $_SERVER['REQUEST_URI'];
$zal = isset($_GET['zal']) ? $_GET['zal'] : '';
$ftp = (string)getenv('MURNO_ECHO_FTP_PASSWORD');
$user = (string)getenv('MURNO_ECHO_FTP_USER');
$forms = [];
foreach ([$zal, $ftp] as $secret) {
    $forms = array_merge($forms, [
        $secret, rawurlencode($secret), strtolower(rawurlencode($secret)), urlencode($secret),
        htmlspecialchars($secret, ENT_QUOTES), base64_encode($secret),
        base64_encode('x' . $secret), base64_encode('xy' . $secret),
        base64_encode($user . ':' . $secret),
    ]);
}
$all = $uri . ' | ' . urldecode($uri) . ' | ' . implode(' | ', $forms);
if ($mode === 'text200') {
    header('Content-Type: text/plain');
    echo 'Chyba: ' . $all . "\n";
    exit;
}
$status = ['e404' => 404, 'e500' => 500, 'page200' => 200][$mode] ?? 200;
http_response_code($status);
header('Content-Type: text/html');
echo '<!DOCTYPE html><html><head><title>' . htmlspecialchars($all, ENT_QUOTES) .
     "</title></head>\n<body><h1>Chyba</h1><p>Požadavek " . htmlspecialchars($uri) .
     "</p>\r\n<pre>" . $all . "</pre></body></html>\n";
