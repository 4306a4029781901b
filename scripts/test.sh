#!/usr/bin/env bash
# Builds everything and runs every test: the full suite, the Debian package's checks, the back-end
# suites again under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded back-end suites
# under ThreadSanitizer, and a short run of every fuzz target.
#
# Under CI (CI=true) the full build uses the `ci` preset: warnings in the project's own code are
# errors, and benchmarks (which CI does not run) and debug information are not built: about a
# quarter off a cold build. (At -O1 GCC 12 warns falsely of uninitialised variants in libstdc++.) FUZZ_SECONDS sets each fuzz
# target's run (default 10 s here; 0 skips the fuzz runs). The fuzz pass is skipped when the run
# has already taken FUZZ_BUDGET_MINUTES (default 25), so that a cold run stays within CI's time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/check-test-tools.sh

jobs=$(nproc)
full=default
if [[ "${CI:-}" == "true" ]]; then
    full=ci
fi

step() {
    echo "== $1 ($(date -u +%H:%M:%S))"
}

step "full build ($full)"
cmake --preset "$full"
cmake --build --preset "$full" -j "$jobs"

# From the build just made: the package is only installed into a staging directory and checked.
step "Debian package"
tests/packaging/check_package.sh build/default

step "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

step "ThreadSanitizer"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
# Some kernels place mappings where ThreadSanitizer cannot shadow them ("unexpected memory
# mapping"); without address randomisation its layout always fits.
setarch "$(uname -m)" -R ctest --preset tsan -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-10}
fuzz_budget=$(( ${FUZZ_BUDGET_MINUTES:-25} * 60 ))
if [[ "$fuzz_seconds" != "0" && "$SECONDS" -gt "$fuzz_budget" ]]; then
    step "fuzz targets skipped: ${SECONDS} s spent already, budget ${fuzz_budget} s"
elif [[ "$fuzz_seconds" != "0" ]]; then
    step "fuzz targets, ${fuzz_seconds} s each"
    FUZZ_SECONDS="$fuzz_seconds" JOBS="$jobs" tests/fuzz/run.sh
fi

# the full suite last, so its summary closes the output
step "full suite"
ctest --preset "$full" -j "$jobs"
