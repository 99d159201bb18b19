#!/usr/bin/env bash
# The comparison of the conformance outputs, on small crafted outputs: a
# listed difference exempts only the field it names, with the values it
# names, so that a fault elsewhere in the same step still fails.
# Usage: compare_selftest.sh CONFORMANCE_LINUX
set -uo pipefail
runner=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/fm-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# Two runs of a table of three steps; each case below changes one line of
# "theirs" (or "ours") with sed and lists its expected differences.
base='s1 copy D:\a D:\b 0 = 5
  D:\ = 0
  D:\a []=x
  D:\b []=y
s2 move D:\a D:\c = 0
  D:\ = 0
  D:\b []=y
  D:\c []=x
end dump
  D:\b [A]=y
  D:\c [A]=x'
listed='why: the case at hand
s1 code ours=5 theirs=32'

# check NAME STATUS PATTERN OURS_SED THEIRS_SED DIFFERENCES
check() {
  local name=$1 status=$2 pattern=$3
  sed "$4" <<<"$base" >"$work/ours"
  sed "$5" <<<"$base" >"$work/theirs"
  printf '%s\n' "$6" >"$work/differences"
  "$runner" compare "$work/ours" "$work/theirs" "$work/differences" >"$work/out" 2>&1
  local got=$?
  if [ "$got" != "$status" ] || ! grep -qF -- "$pattern" "$work/out"; then
    echo "FAIL: $name (exit $got, expected $status and \"$pattern\"):"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

code32='1s/= 5/= 32/'
check "equal runs" 0 "0 failures" "" "" ""
check "a listed difference" 0 "expected: s1 code ours=5 theirs=32" "" "$code32" "$listed"
check "an unlisted difference" 1 "UNEXPECTED DIFFERENCE: s1 code ours=5 theirs=32" \
  "" "$code32" ""
check "another field of a listed step" 1 "UNEXPECTED DIFFERENCE: s1 D:\b content ours=y theirs=z" \
  "" "$code32;4s/=y/=z/" "$listed"
check "a listed field with other values" 1 "now seen: s1 code ours=6 theirs=32" \
  "1s/= 5/= 6/" "$code32" "$listed"
check "a listed difference no longer seen" 1 "NO LONGER SEEN: s1 code ours=5 theirs=32" \
  "" "" "$listed"
check "an entry one side alone holds" 0 "expected: s1 D:\b entry ours=[]=y theirs={absent}" \
  "" "4d" "why: the case at hand
s1 D:\b entry ours=[]=y theirs={absent}"
check "a state difference carried to the next step" 0 "0 failures" \
  "" "4s/=y/=z/;7s/=y/=z/" "why: the case at hand
s1 D:\b content ours=y theirs=z"
check "a carried state difference that changes" 1 "UNEXPECTED DIFFERENCE: s2 D:\b content ours=w theirs=z" \
  "7s/=y/=w/" "4s/=y/=z/;7s/=y/=z/" "why: the case at hand
s1 D:\b content ours=y theirs=z"
check "the dump carries nothing" 1 "UNEXPECTED DIFFERENCE: end D:\b content ours=y theirs=z" \
  "" "4s/=y/=z/;7s/=y/=z/;10s/=y/=z/" "why: the case at hand
s1 D:\b content ours=y theirs=z"
check "a name with a space" 0 "expected: s2 D:\c{sp}d entry" \
  "s/^  D:\\\\c /  D:\\\\c{sp}d /" "" "why: the case at hand
s2 D:\c{sp}d entry ours=[]=x theirs={absent}
s2 D:\c entry ours={absent} theirs=[]=x
end D:\c entry ours={absent} theirs=[A]=x
end D:\c{sp}d entry ours=[A]=x theirs={absent}"
check "a line without its reason" 2 "malformed" "" "$code32" "s1 code ours=5 theirs=32"
if [ "$(id -u)" = 0 ]; then
  check "a difference seen as root only" 0 "0 failures" "" "$code32" "$listed root-only"
else
  check "a difference seen as root only" 1 "UNEXPECTED" "" "$code32" "$listed root-only"
fi

[ "$failures" = 0 ] && echo "every case as expected"
exit $((failures != 0))
