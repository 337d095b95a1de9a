#!/usr/bin/env bash
# Builds Telvaris Photo Manager and starts it; arguments go to the program (e.g. --home DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
exec "$root/build/bin/telvaris-photo-manager" "$@"
