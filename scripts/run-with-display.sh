#!/usr/bin/env bash
# Runs a command with an X display: the session's own when there is one, otherwise
# (and always under CI) a virtual one from Xvfb.
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  exec "$@"
fi

if ! command -v xvfb-run >/dev/null; then
  echo "run-with-display: xvfb-run is missing; scripts/setup.sh test installs it" >&2
  exit 1
fi

exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
