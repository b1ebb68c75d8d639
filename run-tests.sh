#!/usr/bin/env bash
# Builds and runs every test: the suite with warnings as errors, the suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# fixed run of the key decoder's fuzz target. Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
command -v pkg-config >/dev/null || missing+=(pkg-config)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/vterm.h ] || missing+=(libvterm-dev)
command -v clang++ >/dev/null || missing+=(clang)
fuzz_probe=$(mktemp -d)
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$fuzz_probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$fuzz_probe/probe.cpp" -o "$fuzz_probe/probe" >/dev/null 2>&1; then
  missing+=(libclang-rt-dev)
fi
rm -rf "$fuzz_probe"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

jobs=$(nproc)

echo "== Build and test (warnings as errors)"
cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJQ_WARNINGS_AS_ERRORS=ON
cmake --build build/ci -j "$jobs"
ctest --test-dir build/ci --output-on-failure -j "$jobs"

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DJQ_SANITIZE=ON -DJQ_WARNINGS_AS_ERRORS=ON \
  -DJQ_BUILD_BENCHMARK=OFF
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

echo "== Fuzz the key decoder (a fixed number of runs)"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DJQ_SANITIZE=ON \
  -DJQ_BUILD_FUZZER=ON -DJQ_BUILD_TESTS=OFF -DJQ_BUILD_BENCHMARK=OFF -DJQ_WARNINGS_AS_ERRORS=ON
cmake --build build/fuzz -j "$jobs" --target key_decoder_fuzz
build/fuzz/fuzz/key_decoder_fuzz -runs=300000 -seed=1 -max_len=64
echo "fuzz: 300000 runs, no failure"
