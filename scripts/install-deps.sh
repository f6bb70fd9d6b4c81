#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and running
# Murno needs. Idempotent: when everything is present it only asks dpkg.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-translations-l10n
  libcurl4-openssl-dev zlib1g-dev libssl-dev openssl ca-certificates libdeflate-dev
  googletest libgtest-dev libgmock-dev
  python3 python3-pyftpdlib python3-openssl python3-aiosmtpd vsftpd openssh-server openssh-client tcpdump
  libmemcached11 libmemcachedutil2 libpcre2-posix3 libhiredis0.14 libsodium23
  php-cli php-mysql mariadb-server mariadb-client
  zip unzip p7zip-full
  xvfb x11-apps imagemagick fonts-dejavu-core
  lftp wget time iproute2 util-linux
  dpkg-dev lintian appstream desktop-file-utils systemd shellcheck
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# What this run made and must remove however it ends: apt-get failing, set -e, Ctrl-C.
no_start=""
download=""
cleanup() {
  [ -z "$no_start" ] || "${sudo_cmd[@]}" rm -f "$no_start"
  [ -z "$download" ] || rm -rf "$download"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  # vsftpd and openssh-server are test peers that the tests start on loopback themselves:
  # the packages must not start system-wide daemons on ports 21 and 22. A policy-rc.d that
  # is not ours (the marker line) is the machine's and stays; one an earlier run of this
  # script left behind (killed outright) is ours and is removed this time.
  policy=/usr/sbin/policy-rc.d
  marker="# written by Murno's install-deps.sh, removed when it ends"
  if [ ! -e "$policy" ] || grep -qxF "$marker" "$policy"; then
    no_start=$policy
    printf '#!/bin/sh\n%s\nexit 101\n' "$marker" | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ProFTPD and Pure-FTPd are test peers too, but Debian's packages conflict with vsftpd (each
# provides ftp-server): they are unpacked into a folder of their own, never installed. The
# libraries they need are ordinary packages above.
peers=/opt/murno-peers
peer_packages=(proftpd-core proftpd-mod-crypto pure-ftpd)
if [ ! -x "$peers/usr/sbin/proftpd" ] || [ ! -x "$peers/usr/sbin/pure-ftpd" ] ||
   [ ! -e "$peers/usr/lib/proftpd/mod_tls.so" ]; then
  echo "Unpacking into $peers: ${peer_packages[*]}"
  download=$(mktemp -d)
  chmod 755 "$download"
  # An old package list may name versions the mirror no longer has: refreshed once, tried again.
  (
    cd "$download"
    if ! "${sudo_cmd[@]}" apt-get download -qq "${peer_packages[@]}" 2>/dev/null; then
      "${sudo_cmd[@]}" apt-get update -qq
      "${sudo_cmd[@]}" apt-get download -qq "${peer_packages[@]}"
    fi
  )
  "${sudo_cmd[@]}" mkdir -p "$peers"
  for deb in "$download"/*.deb; do
    "${sudo_cmd[@]}" dpkg -x "$deb" "$peers"
  done
fi
