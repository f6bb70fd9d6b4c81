#!/usr/bin/env bash
# A complete backup of a sample web site from a sample hosting on this machine.
#
#   scripts/demo.sh         installs what is missing, builds murno-backup, starts on 127.0.0.1
#                           an FTPS server (explicit TLS, a self-signed certificate) with the
#                           sample site and PHP's web server with the sample database-backup
#                           script, configures a throwaway profile that trusts the certificate
#                           by its fingerprint, runs one backup and shows its log and the
#                           archive's contents
#   scripts/demo.sh --gui   the same hosting and profile, but opens the program's window on
#                           them instead; click "Zálohovat". The servers stop with the window.
#
# Everything lives in demo-run/ of the source tree (HOME and XDG_CONFIG_HOME point there), so
# the real settings of the user running the demo are never read or changed. The passwords
# are random for every run and are never printed.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

gui=0
case "${1:-}" in
    "") ;;
    --gui) gui=1 ;;
    *) echo "Použití: $0 [--gui]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
targets=(murno-backup)
gui_option=OFF
if [ "$gui" = 1 ]; then
    targets+=(murno)
    gui_option=ON
fi
# A build folder of its own: the test command's build (build/) keeps its options.
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURNO_GUI="$gui_option" \
    -DMURNO_TESTS=OFF -DMURNO_BENCH=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target "${targets[@]}"

run="$source_dir/demo-run"
rm -rf "$run"
mkdir -p "$run/hosting" "$run/home"

# shellcheck source=sample-hosting.sh
source scripts/sample-hosting.sh
trap stop_servers EXIT
trap 'exit 130' INT TERM

echo "== Ukázkový hosting v $run/hosting"
ftp_user=demo
start_sample_hosting "$ftp_user"
echo "FTPS server: 127.0.0.1:$ftp_port (otisk klíče $ftp_fingerprint), skript pro zálohu databáze: http://127.0.0.1:$web_port/dump.php"

export HOME="$run/home"
export XDG_CONFIG_HOME="$HOME/.config"
unset XDG_DOCUMENTS_DIR
# Dates in the log and in the archive name follow the regional settings; the sample profile
# uses the Czech ones that the program's users have.
murno_backup() {
    LC_ALL=cs_CZ.UTF-8 "$source_dir/build-demo/app/cli/murno-backup" "$@"
}

echo "== Nastavení (profil v $HOME)"
configure_sample_profile murno_backup "$ftp_user"
echo "  FtpPassword: $(murno_backup --get FtpPassword), BackupPassword: $(murno_backup --get BackupPassword)"

if [ "$gui" = 1 ]; then
    echo "== Okno programu na ukázkovém profilu; po zavření okna se servery zastaví"
    LC_ALL=cs_CZ.UTF-8 "$source_dir/build-demo/app/murno"
    exit 0
fi

echo "== Záloha"
status=0
murno_backup || status=$?
echo
echo "== Výsledek (návratový kód $status)"
archive=$(find "$(murno_backup --get TargetDir)" -maxdepth 1 -name '*.zip' | head -n 1)
if [ -z "$archive" ]; then
    echo "Archiv nebyl vytvořen." >&2
    exit 1
fi
echo "Archiv: $archive"
# 7-Zip shows the UTF-8 names as they are; Debian's unzip prints them converted from an
# MS-DOS code page, so it only tests the data here.
echo "Obsah (7z l):"
LC_ALL=C.UTF-8 7z l -ba "$archive"
unzip -tq "$archive"
remaining=$(find "$run/hosting/www/zalohy-db" -name 'db-*.sql' | wc -l)
echo "Záloh databáze ponechaných na hostingu: $remaining"
exit "$status"
