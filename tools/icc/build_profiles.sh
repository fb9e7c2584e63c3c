#!/usr/bin/env bash
# Builds the ICC profiles the application and the engine ship, once, by hand:
#   scripts/deps --tools && tools/icc/build_profiles.sh
# sRGB comes from Little CMS; the CMYK profiles are made with Argyll's colprof from the public
# characterisation data of Debian's icc-profiles-free. The two printer profiles are stand-ins
# built from other public data sets until measured K5 profiles exist.
# The results are committed; the normal build only embeds them.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
data=/usr/share/color/icc
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in colprof cc; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/deps --tools" >&2; exit 1; }
done

cc -O2 -o "$work/make_srgb" "$root/tools/icc/make_srgb.c" -llcms2
"$work/make_srgb" "$work/sRGB.icc"

# name, characterisation data, description
build_cmyk() {
  local name="$1" ti3="$2" desc="$3"
  [ -f "$data/$ti3" ] || { echo "missing $data/$ti3: run scripts/deps --tools" >&2; exit 1; }
  cp "$data/$ti3" "$work/$name.ti3"
  (cd "$work" && colprof -qm -kr -A "korVane" -D "$desc" -C "Built from public characterisation data" "$name" >/dev/null)
}

build_cmyk coated_FOGRA39 FOGRA39L.ti3 "Coated FOGRA39 (GCR)"
build_cmyk K5_600x720_Bi_V1 FOGRA29L.ti3 "K5 600x720 bidirectional (stand-in)"
build_cmyk K5_alternative TR006.ti3 "K5 alternative (stand-in)"

install -D -m 0644 "$work/sRGB.icc" "$root/assets/iccs/rgb/sRGB.icc"
install -D -m 0644 "$work/coated_FOGRA39.icc" "$root/assets/iccs/cmyk/coated_FOGRA39.icc"
install -D -m 0644 "$work/K5_600x720_Bi_V1.icc" "$root/assets/iccs/output/K5_600x720_Bi_V1.icc"
install -D -m 0644 "$work/K5_alternative.icc" "$root/assets/iccs/output/K5_alternative.icc"
# The engine's built-in copies.
install -D -m 0644 "$work/sRGB.icc" "$root/vintrel/src/icc/builtin/sRGB.icc"
install -D -m 0644 "$work/coated_FOGRA39.icc" "$root/vintrel/src/icc/builtin/coated_FOGRA39.icc"
echo "profiles written"
