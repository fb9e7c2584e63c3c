#!/bin/sh
# Renders a sample of shots twice and compares the pictures: each alone, in a gallery started
# for it and one window size, and all in one sequence with shots before them that change the
# printer, the settings, the preparation, the print options and the window, in the locale before
# and in their own. Every shot starts from the same state, so the pictures are the same.
# Usage: alone_and_in_sequence.sh KV_SCREENSHOTS KV_IMAGE_COMPARE OUT_DIR [SAMPLE [NARROW_ONLY]]
# SAMPLE and NARROW_ONLY (space-separated) replace the shots compared, so that the sample can be
# shared among tests that run side by side; each of them renders the whole sequence of "before".
set -u
tool=$1
compare=$2
out=$3
# The shots compared, and (narrow only) those of a window narrower than "narrow".
sample="main settings-wifi ink-temperature-dialog install-update-dialog image-info-dialog prepare-load-error
  control-page settings-wifi-network-added file-selection logs settings settings-speed
  print-start-dialog print-progress print-progress-paused icc-delete-dialog print-options"
narrowOnly="settings-drawer"
if [ $# -ge 4 ]; then
  sample=$4
  narrowOnly=${5:-}
fi
# Shots that leave the most behind when nothing puts it back.
before="settings-language-menu logs-service-mode control-initialize wall-distance-warning settings-wifi-notice
  prepare-side-bar print-options print-options-all-rows print-progress-done file-selection-offline
  control-page-compact low-resolution-warning main-menu-changed"
locales=en,ar
last=ar
rm -rf "$out" && mkdir -p "$out/sequence" "$out/alone" || exit 1
log="$out/run.log"
list=$(echo $sample $narrowOnly $before | tr ' ' ',')
if ! "$tool" --out "$out/sequence" --shots "$list" --themes light --locales "$locales" --sizes wide,narrow >"$log" 2>&1; then
  echo "the sequence did not render:"; tail -20 "$log"; exit 1
fi
render() {
  if ! "$tool" --out "$out/alone" --shots "$1" --themes light --locales "$last" --sizes "$2" >"$log" 2>&1; then
    echo "$1 ($2) did not render alone:"; tail -20 "$log"; exit 1
  fi
}
for shot in $sample; do
  render "$shot" wide
  render "$shot" narrow
done
for shot in $narrowOnly; do render "$shot" narrow; done
# The sequence's pictures hold the alone ones' names; only the alone ones are compared.
"$compare" "$out/sequence" "$out/alone"
