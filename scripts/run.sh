#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIMRA_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)"

if [ -x "$build/bin/Client" ]; then
  exec "$build/bin/Client" "$@"
fi

echo
echo "The client program is not part of this build yet. What can be run now:"
found=0
for f in "$build"/bin/*; do
  if [ -f "$f" ] && [ -x "$f" ] && [[ "$(basename "$f")" != test_* ]]; then
    echo "  $f"
    found=1
  fi
done
[ $found -eq 1 ] || echo "  (no programs yet)"
echo "  the tests: bash scripts/test.sh"
