#!/usr/bin/env bash
# Installs the system packages the build, the tests and the window need, when
# any is missing. Uses apt-get as root, sudo apt-get otherwise.
set -euo pipefail

packages=(
  cmake g++ clang-14 libclang-rt-14-dev clang-format make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev attr
  qt6-base-dev libqt6svg6 qt6-translations-l10n
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly timgm6mb-soundfont
  xvfb xauth xdotool imagemagick
)
# The window's own sound and video outputs (not needed by the tests).
if [ "${1:-}" = "--desktop" ]; then
  packages+=(gstreamer1.0-alsa gstreamer1.0-pulseaudio gstreamer1.0-x)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
