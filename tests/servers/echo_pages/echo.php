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
if ($mode === 'apache403') {
    // Apache httpd's own error page, with the request target quoted as some modules do.
    http_response_code(403);
    header('Content-Type: text/html; charset=iso-8859-1');
    echo "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n"
        . "<title>403 Forbidden</title>\n</head><body>\n<h1>Forbidden</h1>\n"
        . "<p>You don't have permission to access " . htmlspecialchars($uri)
        . "\non this server.</p>\n<p>" . htmlspecialchars(implode(' ', $forms)) . "</p>\n<hr>\n"
        . "<address>Apache/2.4.57 (Debian) Server at 127.0.0.1 Port 80</address>\n"
        . "</body></html>\n";
    exit;
}
if ($mode === 'nginx414') {
    // nginx's page layout; the target stands in the title, as proxies in front of it put it.
    http_response_code(414);
    header('Content-Type: text/html');
    echo "<html>\r\n<head><title>414 " . htmlspecialchars($uri) . "</title></head>\r\n"
        . "<body>\r\n<center><h1>414 Request-URI Too Large</h1></center>\r\n"
        . "<!-- " . $all . " -->\r\n<hr><center>nginx/1.22.1</center>\r\n</body>\r\n</html>\r\n";
    exit;
}
$status = ['e404' => 404, 'e500' => 500, 'page200' => 200][$mode] ?? 200;
http_response_code($status);
header('Content-Type: text/html');
echo '<!DOCTYPE html><html><head><title>' . htmlspecialchars($all, ENT_QUOTES) .
     "</title></head>\n<body><h1>Chyba</h1><p>Požadavek " . htmlspecialchars($uri) .
     "</p>\r\n<pre>" . $all . "</pre></body></html>\n";
