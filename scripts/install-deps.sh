#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and running
# Murno needs. Idempotent: when everything is present it only asks dpkg.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
  libcurl4-openssl-dev zlib1g-dev libssl-dev openssl ca-certificates
  googletest libgtest-dev libgmock-dev
  python3 python3-pyftpdlib
  php-cli php-mysql mariadb-server mariadb-client
  zip unzip p7zip-full
  xvfb x11-apps imagemagick fonts-dejavu-core
  lftp wget time iproute2 util-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
