#!/usr/bin/env bash
# Installs the Debian 12 packages Kel needs to build, test and run. Quick when everything is
# already there: apt is only touched for packages that are missing.
set -euo pipefail

# For the tests only: strace kills programs at chosen system calls, clang builds the fuzz
# targets with libFuzzer, LibreOffice Calc re-saves our workbooks as a collection point's office
# suite would, pdftotext reads our PDFs' text.
packages=(
  build-essential cmake ninja-build pkg-config ccache mold
  qt6-base-dev libgl-dev
  libsqlcipher-dev libsodium-dev
  libzip-dev libxml2-dev libxlsxwriter-dev libfreexl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-translations-l10n
  fonts-noto-cjk xvfb xauth x11-utils
  libgphoto2-dev libopencv-objdetect-dev libopencv-imgproc-dev
  opencv-data
  zip strace
  clang
  libreoffice-calc-nogui poppler-utils
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
