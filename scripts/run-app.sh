#!/usr/bin/env bash
# Builds Quelvane Scope and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target quelvane-scope quelvane-cli
exec build/default/app/quelvane-scope "$@"
