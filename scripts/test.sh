#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Any sanitizer report, also
# from a helper process such as the device simulator, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Every C++ file follows .clang-format; a file that does not fails the run.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "Files above differ from .clang-format: run clang-format -i on them."
  exit 1
fi

build=build-test
# Shared machines can lower the parallelism with VIMRA_JOBS.
jobs="${VIMRA_JOBS:-$(nproc)}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIMRA_SANITIZE=ON -DVIMRA_WERROR=ON -DVIMRA_BUILD_TESTS=ON
cmake --build "$build" -j"$jobs"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

status=0
(cd "$build" && ctest --output-on-failure -j"$jobs") || status=$?

if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:"
  for f in "$reports"/*; do echo "== $f"; cat "$f"; done
  status=1
fi
exit $status
