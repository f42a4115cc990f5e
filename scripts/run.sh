#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIMRA_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)"

exec "$build/bin/Client" "$@"
