#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Any sanitizer report, also
# from a helper process such as the device simulator, fails the run. At the
# end it prints how long the build and the tests took and the slowest cases.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Every C++ file follows .clang-format; a file that does not fails the run.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "Files above differ from .clang-format: run clang-format -i on them."
  exit 1
fi

source scripts/build-flags.sh
build=build-test
jobs="$vimra_jobs"

started=$SECONDS
cmake -S . -B "$build" "${vimra_build_flags[@]}" -DVIMRA_SANITIZE=ON -DVIMRA_WERROR=ON
cmake --build "$build" -j"$jobs"
build_seconds=$((SECONDS - started))

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

started=$SECONDS
status=0
log="$build/ctest.log"
(cd "$build" && ctest --output-on-failure -j"$jobs") 2>&1 | tee "$log" || status=$?
test_seconds=$((SECONDS - started))

if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:"
  for f in "$reports"/*; do echo "== $f"; cat "$f"; done
  status=1
fi

echo
echo "Slowest cases:"
# awk reads to the end: head would close the pipe early, and under pipefail
# the SIGPIPE of sort would fail a run whose tests all passed.
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .*]+([A-Za-z*]+[^0-9]*) +([0-9.]+) sec$/\3 s  \1/p' "$log" |
  sort -rn | awk 'NR <= 10'
printf 'Build: %d min %d s; tests: %d min %d s (%d jobs)\n' \
  $((build_seconds / 60)) $((build_seconds % 60)) $((test_seconds / 60)) $((test_seconds % 60)) "$jobs"
exit $status
