#!/usr/bin/env bash
# What the program answers on its command line without a display, as the
# manual page says: each case's exit code and a line of what it prints.
# Usage: command-line.sh PROGRAM
set -uo pipefail
program=${1:?usage: command-line.sh PROGRAM}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/lettre.txt"
mkdir "$folder/-tiret"
failed=0

# check STATUS TEXT ARGUMENTS...
check() {
  local want=$1 text=$2 out status=0
  shift 2
  out=$("$program" "$@" 2>&1) || status=$?
  if [ "$status" != "$want" ] || ! grep -q -F -- "$text" <<<"$out"; then
    echo "FAILED: gestionnaire $* gave $status, not $want with \"$text\":"
    echo "$out"
    failed=1
  else
    echo "gestionnaire $* -> $status: $(grep -F -- "$text" <<<"$out" | head -n1)"
  fi
}

check 0 "Usage : gestionnaire [DOSSIER]" --help
check 0 "Usage : gestionnaire [DOSSIER]" -h
check 0 "gestionnaire 1.0" --version
check 2 "gestionnaire : dossier introuvable : /nulle/part" /nulle/part
check 2 "gestionnaire : ce n'est pas un dossier : $folder/lettre.txt" "$folder/lettre.txt"
check 2 "Usage : gestionnaire [DOSSIER]" "$folder" "$folder"
check 2 "gestionnaire : option inconnue : --couleur" --couleur
# A folder, then no display to open the window in: said, never an abort.
check 1 "gestionnaire : impossible d'ouvrir la fenêtre : aucun affichage" "$folder"
check 1 "aucun affichage" -- "$folder/-tiret"
exit "$failed"
