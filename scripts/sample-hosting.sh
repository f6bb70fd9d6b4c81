# shellcheck shell=bash
# Sourced by scripts/demo.sh and scripts/screenshots.sh: the sample hosting on 127.0.0.1 (an
# FTP server with the sample site and PHP's web server with the sample database-backup
# script) and a throwaway murno-backup profile pointed at it. The caller sets "run" to a
# folder of its own, runs from the source tree and calls stop_servers (scripts/lib/servers.sh)
# when it ends.
# shellcheck disable=SC2154  # "run" is the caller's

# shellcheck source=lib/servers.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/servers.sh"

# A self-signed certificate for the sample FTP server in $run/tls, as many hostings have
# one; sets ftp_fingerprint to the form murno-backup --trust-server takes: "SHA256:" and the
# unpadded Base64 of the SHA-256 digest of the certificate's public key.
make_sample_certificate() {
    mkdir -p "$run/tls"
    openssl req -utf8 -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
        -subj "/CN=localhost/O=Ukázkový hosting" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
        -keyout "$run/tls/key.pem" -out "$run/tls/cert.pem" 2>/dev/null
    ftp_fingerprint="SHA256:$(openssl x509 -in "$run/tls/cert.pem" -pubkey -noout |
        openssl pkey -pubin -outform DER | openssl dgst -sha256 -binary | base64 | tr -d '=')"
}

# Fills $run/hosting with the sample site and starts both servers for the FTP user $1 with
# fresh random passwords; the FTP server speaks only FTPS (explicit TLS). Sets ftp_password,
# script_password, ftp_port, ftp_fingerprint and web_port.
start_sample_hosting() {
    local ftp_user=$1
    /usr/bin/python3 tests/servers/sample_site.py --root "$run/hosting"
    ftp_password=$(openssl rand -hex 12)
    script_password=$(openssl rand -hex 12)
    make_sample_certificate
    start_server "$run/ftp" /usr/bin/python3 tests/servers/ftp_server.py --root "$run/hosting" \
        --user "$ftp_user" --password "$ftp_password" \
        --tls-cert "$run/tls/cert.pem" --tls-key "$run/tls/key.pem" --tls-required
    ftp_port=$port
    start_server "$run/web" /usr/bin/python3 tests/servers/php_server.py --docroot tests/servers/sample_dump \
        --env "MURNO_SAMPLE_PASSWORD=$script_password" \
        --env "MURNO_SAMPLE_DUMP_DIR=$run/hosting/www/zalohy-db" \
        --error-log "$run/php-errors.log"
    web_port=$port
}

# Points the profile of murno-backup $1 (under the current HOME) at the sample hosting for
# the FTP user $2 over FTPS. Prints each plain setting; the passwords go in through standard
# input. The self-signed certificate is trusted by its fingerprint, without asking.
configure_sample_profile() {
    local murno_backup=$1 ftp_user=$2
    for setting in "FtpAddress=127.0.0.1:$ftp_port" "FtpProtocol=ftps" "FtpUserName=$ftp_user" \
        "FtpDir=/www/" "BackupScript=http://127.0.0.1:$web_port/dump.php" \
        "DbBackupDir=/www/zalohy-db/"; do
        "$murno_backup" --set "$setting"
        echo "  $setting"
    done
    printf '%s\n' "$ftp_password" | "$murno_backup" --set-password FtpPassword
    printf '%s\n' "$script_password" | "$murno_backup" --set-password BackupPassword
    echo "  murno-backup --trust-server=$ftp_fingerprint"
    "$murno_backup" --trust-server="$ftp_fingerprint" | sed 's/^/    /'
}
