<?php
// The sample script on a slow host: the dump is written at once, the reply comes a minute later.
$replyDelaySeconds = 60;
require __DIR__ . '/dump.php';
