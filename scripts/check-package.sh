#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user's
# machine would meet it: its contents, the desktop entry and AppStream
# metadata validated, lintian without errors, then the package unpacked into a
# throw-away root and the program started from it under Xvfb on a folder given
# as argument. The screenshot stays in BUILD/screenshots/installed.png.
# Usage: scripts/check-package.sh BUILD
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: check-package.sh BUILD}" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

echo "-- making the package"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/gestionnaire_*.deb)
echo "$(basename "$deb")"
dpkg-deb --field "$deb"

echo "-- contents"
dpkg-deb --contents "$deb" >"$work/contents"
for f in ./usr/bin/gestionnaire \
         ./usr/share/applications/fr.gestionnaire.Gestionnaire.desktop \
         ./usr/share/metainfo/fr.gestionnaire.Gestionnaire.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/fr.gestionnaire.Gestionnaire.svg \
         ./usr/share/man/man1/gestionnaire.1.gz \
         ./usr/share/doc/gestionnaire/copyright; do
  grep -q " $f\$" "$work/contents" || fail "the package lacks $f"
  echo "has $f"
done

echo "-- validators"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/fr.gestionnaire.Gestionnaire.desktop"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/fr.gestionnaire.Gestionnaire.metainfo.xml"
# lintian: warnings are shown, errors fail.
lintian --tag-display-limit 0 "$deb" | tee "$work/lintian" || true
! grep -q '^E:' "$work/lintian" || fail "lintian reports errors"

echo "-- the installed program, started on a folder"
folder="$work/Mes documents"
mkdir -p "$folder/Photos"
printf 'Bonjour\n' >"$folder/lettre.txt"
shot="$build/screenshots/installed.png"
rm -f "$shot"
FM_PROGRAM="$work/unpacked/usr/bin/gestionnaire" FM_SCREENSHOT="$shot" FM_FAKE_SINKS=1 \
  DISPLAY= WAYLAND_DISPLAY= "$top/scripts/run-window.sh" "$folder" >"$work/run.log" 2>&1 &
runner=$!
for _ in $(seq 300); do
  [ -s "$shot" ] && break
  kill -0 "$runner" 2>/dev/null || { cat "$work/run.log"; fail "the program did not start"; }
  sleep 0.1
done
[ -s "$shot" ] || { cat "$work/run.log"; fail "no window within 30 s"; }
# The source pane makes the folder it lists the process's current folder.
pid=$(pgrep -f -n "^$work/unpacked/usr/bin/gestionnaire") || fail "program not running"
cwd=$(readlink "/proc/$pid/cwd")
kill -TERM "$runner"
wait "$runner" || true
cat "$work/run.log"
[ "$cwd" = "$folder" ] || fail "the program lists $cwd, not $folder"
echo "the installed program started in $cwd; screenshot: $shot"
