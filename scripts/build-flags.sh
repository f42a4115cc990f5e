# The build settings that scripts/test.sh and scripts/run.sh share (sourced,
# not run). Both compile with the same generator and the same unity batches,
# so every file a user compiles was compiled by the test run in the same
# batch, and a missing include cannot pass the tests and break the run.
# The unity build compiles the heavy Qt and GoogleTest headers once per
# batch of sixteen files instead of once per file.
vimra_build_flags=(
  -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIMRA_BUILD_TESTS=ON
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
)
# Shared machines can lower the parallelism with VIMRA_JOBS.
vimra_jobs="${VIMRA_JOBS:-$(nproc)}"

# A build folder made by an older script with another generator: CMake
# will not switch generators, so its cache goes. Nothing else is removed;
# the program folder bin/ keeps the user's config.ini, Data/ and Log/.
vimra_forget_other_generator() {
  local cache="$1/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    rm -rf "$cache" "$1/CMakeFiles"
  fi
}
