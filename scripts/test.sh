#!/usr/bin/env bash
# Builds everything and runs every test: the full suite, then the back-end suites again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/check-test-tools.sh

jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# the full suite last, so its summary closes the output
ctest --preset default -j "$jobs"
