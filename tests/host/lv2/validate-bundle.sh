#!/usr/bin/env bash
# Checks the built LV2 bundle's description (every .ttl file in it, JUCE's ui.ttl included)
# against the LV2 specification's own vocabularies, as LV2's validator does: lv2_validate
# (lv2-dev) runs sord_validate (sordi) over the installed LV2 schemas and the given files.
# Passes when it reports no error. Usage: validate-bundle.sh BUNDLE_FOLDER
set -euo pipefail

bundle="${1:?usage: validate-bundle.sh BUNDLE_FOLDER}"

for tool in lv2_validate sord_validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "validate-bundle: $tool is missing (Debian: lv2-dev and sordi; scripts/setup.sh installs them)" >&2
    exit 1
  fi
done

shopt -s nullglob
files=("$bundle"/*.ttl)
if [ "${#files[@]}" -lt 3 ]; then
  echo "validate-bundle: expected manifest.ttl, dsp.ttl and ui.ttl in $bundle, found: ${files[*]}" >&2
  exit 1
fi

report="$(lv2_validate "${files[@]}" 2>&1 || true)"
summary="$(grep -E '^Found [0-9]+ errors' <<<"$report" || true)"
echo "$report" | grep -v '^warning: ' || true

if [ -z "$summary" ]; then
  echo "validate-bundle: no summary from sord_validate" >&2
  exit 1
fi
if [[ "$summary" != "Found 0 errors "* ]]; then
  echo "validate-bundle: the bundle's description has errors (above)" >&2
  exit 1
fi
echo "validate-bundle: ${#files[@]} files, 0 errors"
