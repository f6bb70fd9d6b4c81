<?php
// A slow script of an older kind, which ends its dump names with random characters only.
$replyDelaySeconds = 60;
$ignoreRunToken = true;
require __DIR__ . '/dump.php';
