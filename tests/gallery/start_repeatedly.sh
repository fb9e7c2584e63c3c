#!/bin/sh
# Starts the gallery several times in a row, each rendering one shot: every start must finish
# and exit 0, none may abort while the engine is still initialising on its thread.
# Usage: start_repeatedly.sh KV_SCREENSHOTS OUT_DIR [COUNT]
set -u
tool=$1
out=$2
count=${3:-10}
mkdir -p "$out" || exit 1
log="$out/start.log"
i=1
while [ "$i" -le "$count" ]; do
  "$tool" --out "$out" --shots about-dialog --themes light --locales en --sizes wide >"$log" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "start $i of $count exited with $rc:"
    cat "$log"
    exit 1
  fi
  i=$((i + 1))
done
echo "$count starts, each finished"
