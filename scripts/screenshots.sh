#!/usr/bin/env bash
# Screenshots for the documentation, taken under a virtual X server (Xvfb) of 1366 x 768 at
# 100 % and at 200 % (names ending in "-200"):
#   docs/screenshots/main-window.png          the window as it starts
#   docs/screenshots/main-window-running.png  a backup of the sample site under way
#   docs/screenshots/main-window-backup.png   the end of that backup, with its log
#   docs/screenshots/preferences.png          the Preferences dialog of that profile
#   docs/screenshots/main-window-sites.png    the window with the site list beside it
#   docs/screenshots/alerts.png               the alert settings (e-mail, web address, tests)
# Each window must fit on the screen with its title bar (the program says "DOES NOT FIT").
# The backup runs against the sample hosting on 127.0.0.1 (the same FTP server, sample site
# and database-backup script as scripts/demo.sh) in a throwaway profile under
# a temporary folder; the user's real settings are never read or changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

bash scripts/install-deps.sh
# The demo's build folder, not the test command's; the screenshot program lives among the
# GUI tests, so the tests are configured (only the two programs are built).
# MURNO_SCREENS_BUILD names another build folder to use (it must have the GUI tests).
build=${MURNO_SCREENS_BUILD:-build-demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURNO_GUI=ON \
    -DMURNO_TESTS=ON -DMURNO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target murno-backup murno-screens

run=$(mktemp -d /tmp/murno-screens.XXXXXX)
mkdir -p "$run/hosting" "$run/jana"

# shellcheck source=sample-hosting.sh
source scripts/sample-hosting.sh
trap 'stop_servers; rm -rf "$run"' EXIT

start_sample_hosting pekarstvi

export HOME="$run/jana"
export XDG_CONFIG_HOME="$HOME/.config"
unset XDG_DOCUMENTS_DIR
murno_backup="$source_dir/$build/app/cli/murno-backup"
configure_sample_profile "$murno_backup" pekarstvi >/dev/null

mkdir -p docs/screenshots
for scale in 1 2; do
    suffix=$([ "$scale" = 1 ] && echo "" || echo "-${scale}00")
    QT_SCALE_FACTOR=$scale LANG=cs_CZ.UTF-8 xvfb-run -a -s "-screen 0 1366x768x24 -dpi 96" \
        "$source_dir/$build/tests/app/gui/murno-screens" "$source_dir/docs/screenshots" "$suffix"
done
