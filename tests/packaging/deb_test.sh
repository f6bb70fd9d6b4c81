#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a scratch root and runs
# both programs from there; the package must satisfy lintian (no errors), its AppStream
# metainfo appstreamcli and its desktop entry desktop-file-validate.
# Usage: deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$scratch/out/murno_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$scratch/out"; fail "no $deb"; }

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libcurl4 zlib1g libssl3; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
for path in usr/bin/murno usr/bin/murno-backup usr/share/applications/murno.desktop \
    usr/share/icons/hicolor/scalable/apps/murno.svg usr/share/metainfo/cz.murno.Murno.metainfo.xml \
    usr/share/murno/server/murno-dump.php usr/share/doc/murno/README.md \
    usr/share/doc/murno/copyright usr/share/doc/murno/changelog.gz; do
  [ -e "$root/$path" ] || fail "missing /$path"
done

home="$scratch/home"
mkdir -p "$home"
export HOME=$home XDG_CONFIG_HOME=$home/.config
[ "$("$root/usr/bin/murno-backup" --version)" = "murno-backup $version" ] || fail "murno-backup --version"
[ "$("$root/usr/bin/murno" --version)" = "murno $version" ] || fail "murno --version"
# A real command of the installed tool: a setting written and read back.
"$root/usr/bin/murno-backup" --set FtpUserName=balicek
[ "$("$root/usr/bin/murno-backup" --get FtpUserName)" = "balicek" ] || fail "--set/--get"
# The installed window starts and lists the first site (offscreen, it quits by itself).
QT_QPA_PLATFORM=offscreen "$root/usr/bin/murno" --list-sites >"$scratch/sites.txt" ||
  fail "murno --list-sites"
grep -qx "Hlavní web" "$scratch/sites.txt" || { cat "$scratch/sites.txt"; fail "site list"; }

appstreamcli validate --no-net "$root/usr/share/metainfo/cz.murno.Murno.metainfo.xml" ||
  fail "appstreamcli validate"
desktop-file-validate "$root/usr/share/applications/murno.desktop" || fail "desktop-file-validate"
lintian --no-tag-display-limit "$deb" >"$scratch/lintian.txt" 2>&1 || true
if grep -q '^E:' "$scratch/lintian.txt"; then
  cat "$scratch/lintian.txt"
  fail "lintian reports errors"
fi
echo "OK: $deb"
