#!/usr/bin/env bash
# Builds and runs every test: the suite built with a distribution's flags
# (Debian's dpkg-buildflags, hardening included) and warnings as errors,
# the unit tests again under valgrind's memcheck, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short fixed run of the
# key decoder's fuzz target, the Debian package checked by lintian, and a
# lint of the manual page where the tools are there. Installs what is
# missing with apt-get (through sudo when not root), naming it first.
#
# Build trees go to build-tests/, apart from the README's build/. Parallel
# jobs: CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL when set, else
# one per core.
set -euo pipefail
cd "$(dirname "$0")"

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
command -v pkg-config >/dev/null || missing+=(pkg-config)
command -v valgrind >/dev/null || missing+=(valgrind)
command -v lintian >/dev/null || missing+=(lintian)
command -v dpkg-buildflags >/dev/null || missing+=(dpkg-dev)
command -v gzip >/dev/null || missing+=(gzip)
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
  echo "== Installing with apt-get: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "run-tests.sh: these packages are missing and cannot be installed without root: ${missing[*]}" >&2
      echo "run-tests.sh: install them (apt-get install ${missing[*]}) or run this as root" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  if ! { $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"; }; then
    echo "run-tests.sh: could not install: ${missing[*]}" >&2
    exit 1
  fi
fi

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
trees=build-tests

echo "== Build with Debian's flags and test (warnings as errors)"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$trees/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DJQ_BUILD_BENCHMARK=ON \
  -DJQ_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$trees/ci"
ctest --test-dir "$trees/ci" --output-on-failure

echo "== Unit tests under valgrind's memcheck"
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite --quiet \
  "$trees/ci/tests/unit_tests" --gtest_brief=1

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$trees/sanitize" -DCMAKE_BUILD_TYPE=Debug -DJQ_SANITIZE=ON -DBUILD_TESTING=ON \
  -DJQ_WARNINGS_AS_ERRORS=ON
cmake --build "$trees/sanitize"
ctest --test-dir "$trees/sanitize" --output-on-failure

echo "== Fuzz the key decoder (a fixed number of runs)"
cmake -S . -B "$trees/fuzz" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DJQ_SANITIZE=ON \
  -DJQ_BUILD_FUZZER=ON -DBUILD_TESTING=OFF -DJQ_WARNINGS_AS_ERRORS=ON
cmake --build "$trees/fuzz" --target key_decoder_fuzz
fuzz_log="$trees/fuzz/fuzz.log"
if ! "$trees/fuzz/fuzz/key_decoder_fuzz" -runs=300000 -seed=1 -max_len=64 -print_final_stats=1 \
     -artifact_prefix="$trees/fuzz/" \
     -dict=fuzz/key_sequences.dict > "$fuzz_log" 2>&1; then
  cat "$fuzz_log"
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$fuzz_log"
echo "fuzz: 300000 runs, no failure"

echo "== The Debian package, as the README's recipe makes it, checked by lintian"
rm -rf "$trees/package"
cmake -S . -B "$trees/package" -DBUILD_TESTING=OFF -DJQ_STATIC_CXX_RUNTIME=OFF -DJQ_WARNINGS_AS_ERRORS=ON
cmake --build "$trees/package"
(cd "$trees/package" && cpack -G DEB)
lintian --pedantic --info --display-experimental --fail-on error,warning,info,pedantic,experimental \
  "$trees/package"/jabberquackery_*.deb
echo "lintian: nothing to report"

if command -v mandoc >/dev/null && command -v groff >/dev/null; then
  echo "== Lint the manual page"
  mandoc -T lint -W warning "$trees/package/jabberquackery.6"
  groff_warnings=$(groff -man -ww -z "$trees/package/jabberquackery.6" 2>&1)
  if [ -n "$groff_warnings" ]; then
    echo "$groff_warnings"
    exit 1
  fi
  echo "manual page: no warnings"
fi
