#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with. Safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache clang-format
  qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n qt6-multimedia-dev
  libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev postgresql libpq-dev
  libxlsxwriter-dev libzip-dev fonts-noto-cjk poppler-utils
  libbenchmark-dev googletest yaz libyaz-dev libgumbo-dev libqt6svg6 qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  # labels: barcodes drawn by zint, read back by zbarimg in the tests; numbers printed in DejaVu Sans
  libzint-dev zbar-tools fonts-dejavu-core
  # the import benchmark reads with openpyxl; the workbook tests write with openpyxl and xlwt and
  # compare the readers with openpyxl and xlrd
  python3-openpyxl python3-xlwt python3-xlrd
  # the start benchmark times the desk to its login window on an X server of its own
  xvfb xdotool x11-utils bc
  # the Debian package: cpack -G DEB computes its dependencies with dpkg-shlibdeps; its test unpacks
  # it with dpkg -x and checks it with lintian
  dpkg-dev fakeroot lintian
  # the readers' web catalogue: Qt HTTP Server; its browser test drives Debian's chromium over
  # Qt WebSockets; its load benchmark runs wrk
  qt6-httpserver-dev qt6-websockets-dev chromium wrk
)
if [[ "${1:-}" == "--fuzz" ]]; then
  # the fuzzers are built with clang; continuous integration also runs clang-tidy (scripts/tidy.sh)
  packages+=(clang libclang-rt-14-dev clang-tidy)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
