#!/usr/bin/env bash
# Runs a command with FM_NOXATTR_DIR naming a fresh ramfs, a file system that
# keeps no user extended attributes, mounted in a mount namespace of its own
# so that nothing of it outlives the command. Exits 77 (skipped), saying why,
# where no such mount can be made (it needs root, or CAP_SYS_ADMIN).
set -uo pipefail
if [ "${FM_RAMFS_NAMESPACE:-}" != 1 ]; then
  if ! command -v unshare >/dev/null; then
    echo "unshare absent: test skipped"
    exit 77
  fi
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "no mount namespace can be made here (root needed): test skipped"
    exit 77
  fi
  FM_RAMFS_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

dir=$(mktemp -d)
if ! mount -t ramfs -o mode=0700 ramfs "$dir" 2>/dev/null; then
  rmdir "$dir"
  echo "ramfs cannot be mounted here: test skipped"
  exit 77
fi
FM_NOXATTR_DIR=$dir "$@"
status=$?
umount "$dir" && rmdir "$dir"
exit $status
