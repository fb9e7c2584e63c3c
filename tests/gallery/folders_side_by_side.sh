#!/bin/sh
# Two galleries at once, each with a temporary folder of its own, render the shots that name the
# gallery's folders: the pictures are the same, whatever folder holds each run's files.
# Usage: folders_side_by_side.sh KV_SCREENSHOTS KV_IMAGE_COMPARE OUT_DIR
set -u
tool=$1
compare=$2
out=$3
shots=icc-delete-dialog,icc-profile-dialog
rm -rf "$out" && mkdir -p "$out/first/tmp" "$out/second/tmp/a/much/longer/path" || exit 1
TMPDIR="$out/first/tmp" "$tool" --out "$out/first/shots" --shots "$shots" --themes light --locales en,ar \
  --sizes wide,narrow >"$out/first/run.log" 2>&1 &
first=$!
TMPDIR="$out/second/tmp/a/much/longer/path" "$tool" --out "$out/second/shots" --shots "$shots" --themes light \
  --locales en,ar --sizes wide,narrow >"$out/second/run.log" 2>&1
second=$?
wait "$first"
first=$?
if [ "$first" -ne 0 ] || [ "$second" -ne 0 ]; then
  echo "a gallery did not render:"; tail -n 20 "$out/first/run.log" "$out/second/run.log"; exit 1
fi
"$compare" "$out/first/shots" "$out/second/shots"
