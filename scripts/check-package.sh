#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user's
# machine meets it.
#
# 1. The package: its contents, the desktop entry and AppStream metadata
#    validated, lintian --pedantic without an error or a warning, a second
#    cpack run giving the same bytes, and no installed file that names the
#    build or the source folder.
# 2. The program as installed: `apt install ./gestionnaire_*.deb` in a clean
#    Debian 12 root that never saw the build tree; then, as an ordinary user
#    there, --help, --version, a bad folder and a start without a display;
#    under Xvfb with openbox, a window in the given folder within seconds with
#    nothing on stderr and the desktop entry's class; a start in a folder that
#    may be entered but not read; then `apt purge`, which leaves nothing.
#    The root is made by debootstrap once and kept, with the packages apt
#    fetched, in FM_PACKAGE_CACHE (default /var/cache/gestionnaire-test);
#    each run works on a throw-away layer over it, in a mount and process
#    namespace of its own. Needs root and debootstrap, else this part is
#    skipped (exit 77, once part 1 has passed).
#
# The window's screenshot stays in BUILD/screenshots/installed.png.
# Usage: scripts/check-package.sh BUILD
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${FM_PACKAGE_CACHE:-/var/cache/gestionnaire-test}"
mirror="${FM_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
app_id=fr.gestionnaire.Gestionnaire
caption="Gestionnaire de fichiers Vorel"
user=ana

fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "-- $*"; }

# ---- 1. The package --------------------------------------------------------
package_checks() {
  step "making the package, twice"
  local run
  for run in 1 2; do
    (cd "$build" && cpack -G DEB -B "$work/out$run" >"$work/cpack$run.log" 2>&1) ||
      { cat "$work/cpack$run.log"; fail "cpack"; }
  done
  deb=$(ls "$work"/out1/gestionnaire_*.deb)
  basename "$deb"
  cmp "$deb" "$work/out2/$(basename "$deb")" || fail "two cpack runs made different packages"
  dpkg-deb --field "$deb"

  step "contents"
  dpkg-deb --contents "$deb" >"$work/contents"
  local f
  for f in ./usr/bin/gestionnaire \
           ./usr/share/applications/$app_id.desktop \
           ./usr/share/metainfo/$app_id.metainfo.xml \
           ./usr/share/icons/hicolor/scalable/apps/$app_id.svg \
           ./usr/share/icons/hicolor/16x16/apps/$app_id.png \
           ./usr/share/icons/hicolor/256x256/apps/$app_id.png \
           ./usr/share/man/man1/gestionnaire.1.gz \
           ./usr/share/doc/gestionnaire/copyright; do
    grep -q " $f\$" "$work/contents" || fail "the package lacks $f"
    echo "has $f"
  done

  step "validators"
  mkdir "$work/unpacked"
  dpkg-deb -x "$deb" "$work/unpacked"
  desktop-file-validate "$work/unpacked/usr/share/applications/$app_id.desktop"
  appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml"
  lintian --pedantic --tag-display-limit 0 "$deb" | tee "$work/lintian" || true
  ! grep -q '^[EW]:' "$work/lintian" || fail "lintian reports errors or warnings"

  step "nothing of the machine that built it"
  local hits=""
  while IFS= read -r -d '' f; do
    if zgrep -q -a -F -e "$build" -e "$top" "$f"; then hits+="$f "; fi
  done < <(find "$work/unpacked" -type f -print0)
  [ -z "$hits" ] || fail "installed files name the build or source folder: $hits"
  echo "no installed file names $build or $top"
}

# ---- 2. The program as installed -------------------------------------------
# The clean root, made once: Debian 12 as debootstrap leaves it, with the
# sources a Debian 12 machine has and their package lists.
make_base() {
  local base=$cache/bookworm
  [ -f "$base/.complete" ] && return 0
  step "making a clean Debian 12 root in $base (once)"
  rm -rf "$base"
  mkdir -p "$cache"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; fail "debootstrap"; }
  local security="${mirror%/debian}/debian-security"
  printf 'deb %s bookworm main\ndeb %s bookworm-updates main\ndeb %s bookworm-security main\n' \
    "$mirror" "$mirror" "$security" >"$base/etc/apt/sources.list"
  # Fetched packages stay in the cache, outside the root (bound in each run).
  rm -rf "$base/var/cache/apt/archives"/*.deb
  # Speed only: dpkg does not wait for each file to reach the disk (the root
  # is thrown away), and the manual pages' index is not rebuilt.
  echo 'Dpkg::Options { "--force-unsafe-io"; };' >"$base/etc/apt/apt.conf.d/90unsafe-io"
  echo 'man-db man-db/auto-update boolean false' | chroot "$base" debconf-set-selections
  touch "$base/.complete"
}

# Runs in a namespace of its own (see the end): the layer, the mounts, the
# display and every process started here end with it.
installed_checks() {
  local root=$work/root
  mkdir -p "$work/upper" "$work/overlay" "$root" "$cache/archives/partial" "$cache/lists"
  mount -t overlay overlay \
    -o "lowerdir=$cache/bookworm,upperdir=$work/upper,workdir=$work/overlay" "$root"
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount -t tmpfs tmpfs "$root/tmp"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  mount --bind "$cache/lists" "$root/var/lib/apt/lists"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
  # As the ordinary user, with a session's environment.
  as_user_command=(chroot --userspec="$user:$user" "$root" env -i PATH=/usr/bin:/bin
                   LANG=C.UTF-8 HOME="/home/$user" USER="$user"
                   XDG_RUNTIME_DIR="/tmp/runtime-$user")
  as_user() { "${as_user_command[@]}" "$@"; }

  step "apt install ./$(basename "$deb") in a clean Debian 12 root"
  cp "$deb" "$root/tmp/"
  local started=$SECONDS
  # Package lists older than a day are fetched again.
  if [ -z "$(find "$cache/lists" -maxdepth 1 -name '*_Packages*' -mmin -1440 | head -n1)" ]; then
    in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update"; }
  fi
  DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q "/tmp/$(basename "$deb")" \
    >>"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log"; fail "apt install"; }
  echo "installed with $(grep -c '^Setting up' "$work/apt.log") packages in $((SECONDS - started)) s"
  in_root dpkg -L gestionnaire >"$work/installed-files"
  # The recommended sound output reaches a card without a sound server.
  [ -e "$root/usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgstalsa.so" ] ||
    fail "no ALSA output after the install (Recommends)"

  in_root useradd --create-home --user-group "$user"
  mkdir -m 700 "$root/tmp/runtime-$user"
  in_root chown "$user:$user" "/tmp/runtime-$user"
  local home=/home/$user folder="/home/$user/Mes documents"
  as_user mkdir -p "$folder/Photos"
  as_user sh -c "printf 'Bonjour\n' >'$folder/lettre.txt'"
  # root's, which the user may enter but not read.
  in_root mkdir -m 0711 "$folder/Privé"
  in_root sh -c "printf 'secret\n' >'$folder/Privé/note.txt'"

  step "without a display, as $user"
  cp "$top/tests/gui/command-line.sh" "$root/tmp/"
  as_user bash /tmp/command-line.sh gestionnaire || fail "the command line without a display"

  step "under Xvfb with openbox, as $user"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
  # Ended in turn (the window manager, then the display), so that Xvfb takes
  # its socket and lock file with it.
  xvfb=$! openbox=""
  stop_display() {
    if [ -n "$openbox" ]; then kill "$openbox" 2>/dev/null; wait "$openbox" 2>/dev/null; fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null || true
  }
  trap stop_display EXIT
  local i
  for i in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb"; }
  export DISPLAY=":$(head -n1 "$work/display")"
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  openbox=$!
  for i in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done

  # start FOLDER: starts the program there and waits for its window (20 s at
  # most); sets pid and window.
  start() {
    # Started straight from here, so that pid is the program's.
    "${as_user_command[@]}" DISPLAY="$DISPLAY" gestionnaire "$1" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    window=""
    local begun=$SECONDS
    for i in $(seq 200); do
      kill -0 "$pid" 2>/dev/null || { cat "$work/stderr"; fail "the program ended at start"; }
      window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1 || true)
      [ -n "$window" ] && break
      answer_error_box
      sleep 0.1
    done
    [ -n "$window" ] || { cat "$work/stderr"; fail "no window within 20 s"; }
    echo "window within $((SECONDS - begun)) s"
  }
  # An error box ("Gestionnaire de fichiers"), if one is up, is read and closed.
  boxes=0
  answer_error_box() {
    local box
    box=$(xdotool search --onlyvisible --name "^Gestionnaire de fichiers\$" 2>/dev/null | head -n1 || true)
    [ -n "$box" ] || return 0
    boxes=$((boxes + 1))
    xdotool windowactivate --sync "$box" key Return
    for i in $(seq 50); do
      xdotool search --onlyvisible --name "^Gestionnaire de fichiers\$" >/dev/null 2>&1 || return 0
      sleep 0.1
    done
    fail "the error box did not close"
  }
  # Closes the window with its "Fermer" button and checks how the program ended.
  close() {
    xdotool mousemove --window "$window" 264 288 click 1
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "the program ended with $status"
    [ ! -s "$work/stderr" ] || { cat "$work/stderr"; fail "the program wrote to stderr"; }
  }

  start "$folder"
  local cwd
  cwd=$(readlink "/proc/$pid/cwd")
  [ "$cwd" = "$root$folder" ] || fail "the program lists $cwd, not $folder"
  xprop -id "$window" WM_CLASS | tee "$work/class"
  grep -q "\"$app_id\"" "$work/class" || fail "the window's class is not $app_id"
  grep -q "^StartupWMClass=$app_id\$" "$root/usr/share/applications/$app_id.desktop" ||
    fail "the desktop entry names another class"
  sleep 1
  mkdir -p "$build/screenshots"
  import -window "$window" "$build/screenshots/installed.png"
  close
  echo "started in $folder as $user; screenshot: $build/screenshots/installed.png"
  # The user's own plugin registry, nothing on the build machine's path.
  [ -s "$root$home/.cache/gstreamer-1.0/registry.x86_64.bin" ] || fail "no registry of the user's"
  [ ! -e "$root$build" ] || fail "the program made $build"

  step "a folder that may be entered but not read, as $user"
  boxes=0
  start "$folder/Privé"
  cwd=$(readlink "/proc/$pid/cwd")
  [ "$boxes" = 1 ] || fail "$boxes error boxes, not one"
  [ "$cwd" = "$root$folder" ] || fail "the program lists $cwd, not the folder above"
  close
  echo "one error box, then the window in $folder"

  step "apt purge"
  DEBIAN_FRONTEND=noninteractive in_root apt-get purge -y -q gestionnaire >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log"; fail "apt purge"; }
  local left=""
  while IFS= read -r f; do
    [ -e "$root$f" ] && [ ! -d "$root$f" ] && left+="$f "
  done <"$work/installed-files"
  [ -z "$left" ] || fail "left after purge: $left"
  echo "purged: none of its files is left"
}

if [ "${1:-}" = --installed ]; then
  build=$2 deb=$3 work=$4
  installed_checks
  exit 0
fi

build="$(cd "${1:?usage: check-package.sh BUILD}" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
package_checks

if [ "$(id -u)" != 0 ] || ! command -v debootstrap >/dev/null; then
  echo "The program as installed is checked as root with debootstrap only: skipped"
  exit 77
fi
# One run at a time uses the cache (its apt archives and lists are shared):
# another waits here rather than failing on apt's lock.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
make_base
unshare --mount --pid --fork --mount-proc --propagation private \
  "$0" --installed "$build" "$deb" "$work"
