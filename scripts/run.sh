#!/usr/bin/env bash
# Installs what is missing, builds what running the suite needs (the
# programs and the device simulator, not the tests) and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
source scripts/build-flags.sh

build=build
vimra_forget_other_generator "$build"
started=$SECONDS
cmake -S . -B "$build" "${vimra_build_flags[@]}"
cmake --build "$build" --target programs -j"$vimra_jobs"
build_seconds=$((SECONDS - started))
printf 'Build: %d min %d s (%d jobs)\n' $((build_seconds / 60)) $((build_seconds % 60)) "$vimra_jobs"

exec "$build/bin/Client" "$@"
