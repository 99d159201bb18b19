#!/usr/bin/env bash
# Installs the system packages that are missing, by group:
#   setup.sh            everything: the program, its tests and its benchmark
#   setup.sh --desktop  what building and starting the program needs, with
#                       the real sound and video outputs
# Uses apt-get as root, sudo apt-get otherwise.
set -euo pipefail

# Building the program.
build=(
  cmake g++ make pkg-config qt6-base-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  libblkid-dev libmount-dev libicu-dev liblz4-dev librsvg2-bin
)
# What the program loads at run time: Qt's French texts, the font metric-
# compatible with the design's, media plugins (libav for the common AVI codecs
# and ADPCM), the MIDI soundfont.
runtime=(
  qt6-translations-l10n fonts-liberation2
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav timgm6mb-soundfont
)
# A window on a machine without a display: Xvfb, and xdotool and ImageMagick's
# import for the screenshot.
virtual_display=(xvfb xdotool imagemagick)
# The tests (sanitizers, fuzzing, formatting, the Debian package's checks,
# the X and GL video outputs tried on a virtual display, access lists on saved
# files, the file layer against the Win32 API under Wine, the window under a
# window manager: openbox, xprop, the length of functions read through
# clang's Python binding, the window read as a screen reader reads it: the
# accessibility bus in a D-Bus session, pyatspi; the clean Debian root the
# package is installed in: debootstrap) and the benchmark (Vim: the editor's
# yardstick; GNU time: a tool's peak memory).
tests=(
  libgtest-dev clang-14 libclang-rt-14-dev clang-format gstreamer1.0-tools
  dpkg-dev file lintian desktop-file-utils appstream gstreamer1.0-x gstreamer1.0-gl acl
  g++-mingw-w64-x86-64-posix wine64 openbox x11-utils vim time python3-clang-14
  at-spi2-core python3-pyatspi dbus debootstrap
)
# The real sound and video outputs of a desktop.
# (The sound server's output is in gstreamer1.0-plugins-good; Debian 12's
# gstreamer1.0-pulseaudio is an empty package.)
desktop=(gstreamer1.0-alsa gstreamer1.0-x gstreamer1.0-gl)

packages=("${build[@]}" "${runtime[@]}")
if [ "${1:-}" = "--desktop" ]; then
  packages+=("${desktop[@]}")
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || packages+=("${virtual_display[@]}")
else
  packages+=("${virtual_display[@]}" "${tests[@]}")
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
