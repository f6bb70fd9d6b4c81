#!/usr/bin/env bash
# Screenshots for the documentation, taken under a virtual X server (Xvfb):
#   docs/screenshots/main-window.png         the window as it starts
#   docs/screenshots/main-window-backup.png  the log of a finished backup of the sample site
#   docs/screenshots/preferences.png         the Preferences dialog of that profile
# The backup runs against the sample hosting on 127.0.0.1 (the same FTP server, sample site
# and database-backup script as scripts/demo.sh) in a throwaway profile under
# a temporary folder; the user's real settings are never read or changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURNO_GUI=ON >/dev/null
cmake --build build -j "$(nproc)" --target murno-backup murno-screens

run=$(mktemp -d /tmp/murno-screens.XXXXXX)
mkdir -p "$run/hosting" "$run/jana"

pids=()
stop_servers() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$run"
}
trap stop_servers EXIT

# Starts a test server in the background; sets "port" from its "READY <port>" line.
start_server() {
    local name=$1
    shift
    /usr/bin/python3 "$@" >"$run/$name.out" 2>"$run/$name.err" &
    pids+=($!)
    for _ in $(seq 1 200); do
        if grep -q '^READY ' "$run/$name.out"; then
            port=$(sed -n 's/^READY //p' "$run/$name.out" | head -n 1)
            return
        fi
        sleep 0.05
    done
    echo "Server $name did not start:" >&2
    cat "$run/$name.err" >&2
    exit 1
}

/usr/bin/python3 tests/servers/sample_site.py --root "$run/hosting"
ftp_password=$(openssl rand -hex 12)
script_password=$(openssl rand -hex 12)
start_server ftp tests/servers/ftp_server.py --root "$run/hosting" \
    --user pekarstvi --password "$ftp_password"
ftp_port=$port
start_server web tests/servers/php_server.py --docroot tests/servers/sample_dump \
    --env "MURNO_SAMPLE_PASSWORD=$script_password" \
    --env "MURNO_SAMPLE_DUMP_DIR=$run/hosting/www/zalohy-db" \
    --error-log "$run/php-errors.log"
web_port=$port

export HOME="$run/jana"
export XDG_CONFIG_HOME="$HOME/.config"
unset XDG_DOCUMENTS_DIR
murno_backup="$source_dir/build/app/cli/murno-backup"
for setting in "FtpAddress=127.0.0.1:$ftp_port" "FtpUserName=pekarstvi" "FtpDir=/www/" \
    "BackupScript=http://127.0.0.1:$web_port/dump.php" "DbBackupDir=/www/zalohy-db/"; do
    "$murno_backup" --set "$setting"
done
printf '%s\n' "$ftp_password" | "$murno_backup" --set-password FtpPassword
printf '%s\n' "$script_password" | "$murno_backup" --set-password BackupPassword

mkdir -p docs/screenshots
LANG=cs_CZ.UTF-8 xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
    "$source_dir/build/tests/app/gui/murno-screens" "$source_dir/docs/screenshots"
