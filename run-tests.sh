#!/usr/bin/env bash
# Builds and runs every test:
# - the suite built with Debian's flags exported the usual way
#   (dpkg-buildflags, hardening=+all), no build type, as a packager builds,
#   and warnings as errors, and blhc's check that every compile and link
#   line holds the hardening flags;
# - those flags, exported and as debhelper passes them, each once on every
#   compile and link line and none overridden (configured only);
# - the unit tests again under valgrind's memcheck;
# - the suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
#   in C++23, which must be the standard of every compile line, and a
#   configure in C++17, which must be refused;
# - the suite again built by clang, optimised, with the default flags;
# - a short fixed run of the key decoder's fuzz target;
# - the Debian package as the README's recipe makes it, under umask 077,
#   checked by lintian (failing on any tag) and blhc; the source package,
#   and the same .deb built again from that source package unpacked in
#   another folder, which must be the same bytes (SOURCE_DATE_EPOCH from
#   CHANGELOG, as Debian's tools set it);
# - a lint of the manual page by mandoc and groff;
# - the instructions a redirected poll costs in the README's build, printed
#   (it depends on the compiler, so it is not checked).
# Installs what is missing of the packages listed below with apt-get
# (through sudo when not root), naming them first.
#
# With --quick it builds only the first of these and runs its tests.
#
# The builds are CMakePresets.json's configurations, which a developer
# builds one by one by name (cmake --workflow --preset sanitize). Build
# trees go to build-tests/, apart from the README's build/. Parallel
# jobs: CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL when set, else
# one per core.
set -euo pipefail
cd "$(dirname "$0")"

# --quick, for the inner loop: one build, the first stage's, and every test
# in it; then it stops. The program takes no command line; this script does.
quick=false
case "$*" in
  "") ;;
  --quick) quick=true ;;
  *)
    echo "usage: $0 [--quick]" >&2
    exit 2
    ;;
esac

# The Debian packages the tests need, each with what shows it is there: a
# command, a file, or "fuzzer" (clang links a libFuzzer program).
needed=(
  "cmake            cmake"
  "g++              g++"
  "make             make"
  "pkg-config       pkg-config"
  "gzip             gzip"
  "dpkg-dev         dpkg-buildflags"
  "libgtest-dev     /usr/include/gtest/gtest.h"
  "libvterm-dev     /usr/include/vterm.h"
  "valgrind         valgrind"
  "clang            clang++"
  "libclang-rt-dev  fuzzer"
  "lintian          lintian"
  "blhc             blhc"
  "mandoc           mandoc"
  "groff-base       groff"
)

links_fuzzer() {
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    > "$probe/probe.cpp"
  local status=0
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || status=1
  rm -rf "$probe"
  return $status
}

missing=()
for entry in "${needed[@]}"; do
  read -r package shows <<< "$entry"
  case "$shows" in
    /*) [ -e "$shows" ] || missing+=("$package") ;;
    fuzzer) command -v clang++ >/dev/null && links_fuzzer || missing+=("$package") ;;
    *) command -v "$shows" >/dev/null || missing+=("$package") ;;
  esac
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "run-tests.sh: these packages are missing and cannot be installed without root: ${missing[*]}" >&2
      echo "run-tests.sh: install them (apt-get install ${missing[*]}) or run this as root" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "== Installing with apt-get: ${missing[*]}"
  if ! { $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"; }; then
    echo "run-tests.sh: could not install: ${missing[*]}" >&2
    exit 1
  fi
fi

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
# Where CMakePresets.json puts its trees.
trees=build-tests

# The compile lines of a tree (compile_commands.json), one a line.
compile_lines() {
  sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json"
}

# blhc reads a build log; this one is written from what a tree compiles
# (compile_commands.json) and how it links the program, so that it is
# whole even when nothing was rebuilt. Arguments: the tree, blhc's options.
check_build_flags() {
  local tree=$1
  shift
  local log="$tree/blhc.log"
  {
    echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)"
    compile_lines "$tree"
    # The link line, where the generator writes it apart (Makefiles).
    cat "$tree/CMakeFiles/jabberquackery.dir/link.txt" 2>/dev/null || true
  } > "$log"
  blhc "$@" "$log"
  echo "blhc: every line of $tree hardened"
}

# A builder's choice of C++ standard is kept: every compile line of the tree
# given, configured with -DCMAKE_CXX_STANDARD=23, is in C++23 (GCC 12 and
# clang 14 also spell it c++2b). A standard older than C++20 is refused.
check_cxx_standard() {
  local tree=$1 other log="$trees/cxx17.log"
  other=$(compile_lines "$tree" | grep -v -E -e '-std=(c|gnu)\+\+(23|2b) ' || true)
  if [ -n "$other" ]; then
    echo "run-tests.sh: these compile lines of $tree are not in C++23, the standard it was configured with:" >&2
    echo "$other" >&2
    exit 1
  fi
  rm -rf "$trees/cxx17"
  if cmake -S . -B "$trees/cxx17" -DCMAKE_CXX_STANDARD=17 -DBUILD_TESTING=OFF > "$log" 2>&1 ||
     ! grep -q "needs C++20 or later" "$log"; then
    cat "$log" >&2
    echo "run-tests.sh: configuring with -DCMAKE_CXX_STANDARD=17 was not refused" >&2
    exit 1
  fi
  rm -rf "$trees/cxx17" "$log"
  echo "C++ standard: every line of $tree in C++23 as configured; C++17 refused"
}

# Each distribution flag once on every compile line and on the program's
# link line, and none overridden, with Debian's flags passed both ways a
# package build passes them: exported as dpkg-buildflags gives them, with no
# build type, and as debhelper passes them, CPPFLAGS folded into CXXFLAGS
# (and still exported) and CMAKE_BUILD_TYPE=None. The first with noopt, so
# that an optimisation the build added after -O0 would show. Configured only.
check_distribution_flags_once() {
  local way tree bad
  for way in exported debhelper; do
    tree="$trees/flags-$way"
    rm -rf "$tree"
    bad=$(
      if [ "$way" = exported ]; then
        export DEB_BUILD_OPTIONS=noopt
      fi
      eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
      wanted="$CXXFLAGS $CPPFLAGS $LDFLAGS"
      options=()
      if [ "$way" = debhelper ]; then
        CXXFLAGS="$CXXFLAGS $CPPFLAGS"
        options=(-DCMAKE_BUILD_TYPE=None)
      fi
      cmake -S . -B "$tree" "${options[@]}" -DBUILD_TESTING=ON -DJQ_BUILD_BENCHMARK=ON \
        -DJQ_WARNINGS_AS_ERRORS=ON > "$tree.log" 2>&1 || { cat "$tree.log"; exit 0; }
      { compile_lines "$tree"; cat "$tree/CMakeFiles/jabberquackery.dir/link.txt"; } |
        awk -v wanted="$wanted" '
          BEGIN { n = split(wanted, flag, " "); for (j = 1; j <= n; j++) given[flag[j]] = 1 }
          /^\/.* -c / { compiling = 1 } !/^\/.* -c / { compiling = 0 }
          {
            delete count
            for (i = 1; i <= NF; i++) {
              count[$i]++
              if (($i ~ /^-O/ || $i ~ /^-flto/) && !($i in given)) { print "added " $i ": " $0; next }
            }
            for (j = 1; j <= n; j++)
              if (count[flag[j]] != 1 && (compiling ? flag[j] !~ /^-Wl,/ : 1))
                { print flag[j] " " (count[flag[j]] + 0) " times: " $0; next }
          }'
    )
    if [ -n "$bad" ]; then
      echo "run-tests.sh: with Debian's flags passed as $way, a flag is not there once or one is added:" >&2
      echo "$bad" >&2
      exit 1
    fi
  done
  echo "distribution flags: each once on every line, none overridden, exported and as debhelper passes them"
}

# The flags belong to the targets: the fault-injection shim, preloaded into
# the game, is built with the project's warnings and none of the sanitizer
# build's instrumentation, rather than with it and then its undoing.
check_shim_uninstrumented() {
  local tree=$1 line
  line=$(compile_lines "$tree" | grep 'fault_injection_shim\.cpp')
  if [ -z "$line" ] || grep -q -e '-fsanitize' <<< "$line" || ! grep -q -e '-Wall' <<< "$line"; then
    echo "run-tests.sh: the shim's compile line in $tree is not warnings without instrumentation:" >&2
    echo "$line" >&2
    exit 1
  fi
  echo "shim: built in $tree with the warnings and without the sanitizers"
}

echo "== Build with Debian's flags and test (warnings as errors)"
(
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  cmake --preset ci
)
cmake --build "$trees/ci"
ctest --test-dir "$trees/ci" --output-on-failure
# Debian's compiler makes PIE by default; its flags do not say so.
check_build_flags "$trees/ci" --bindnow --debian
if $quick; then
  echo "run-tests.sh --quick: the build with Debian's flags passed every test (the full run builds and checks more)"
  exit 0
fi

echo "== Debian's flags exported and as debhelper passes them: each once, none overridden"
check_distribution_flags_once

echo "== Unit tests under valgrind's memcheck"
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite --quiet \
  "$trees/ci/tests/unit_tests" --gtest_brief=1

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer, in C++23"
cmake --preset sanitize
cmake --build "$trees/sanitize"
ctest --test-dir "$trees/sanitize" --output-on-failure
check_cxx_standard "$trees/sanitize"
check_shim_uninstrumented "$trees/sanitize"

echo "== Build with clang, optimised, and test (warnings as errors)"
cmake --preset clang
cmake --build "$trees/clang"
ctest --test-dir "$trees/clang" --output-on-failure

echo "== Fuzz the key decoder (a fixed number of runs)"
cmake --preset fuzz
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

echo "== The Debian package, as the README's recipe makes it under umask 077, checked by lintian and blhc"
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l CHANGELOG -S Timestamp)
export SOURCE_DATE_EPOCH
# The README's recipe, run in the source folder given.
make_debian_package() (
  umask 077
  cd "$1"
  cmake -S . -B build/package -DBUILD_TESTING=OFF -DJQ_STATIC_CXX_RUNTIME=OFF -DJQ_WARNINGS_AS_ERRORS=ON
  cmake --build build/package
  cd build/package
  cpack -G DEB
)
rm -rf "$trees/package" "$trees/package-again"
mkdir -p "$trees/package"
# The source package made here holds the sources the tests see.
cmake -S . -B "$trees/package/source" -DBUILD_TESTING=OFF
(cd "$trees/package/source" && cpack --config CPackSourceConfig.cmake)
tar -xzf "$trees/package/source"/jabberquackery-*.tar.gz -C "$trees/package"
first="$(echo "$trees/package"/jabberquackery-*)"
make_debian_package "$first"
deb="$(echo "$first"/build/package/jabberquackery_*.deb)"
lintian --pedantic --info --display-experimental --fail-on error,warning,info,pedantic,experimental "$deb"
echo "lintian: nothing to report"
check_build_flags "$first/build/package" --all
if ! (cd "$first/build/package" && cpack -G RPM 2>&1 || true) | grep -q "cpack -G RPM is not offered"; then
  echo "run-tests.sh: cpack -G RPM did not refuse; only DEB and the archives are offered" >&2
  exit 1
fi

echo "== The same package from another folder: the same bytes"
# That folder lies under build-tests/, as a package builder's /build: its
# source package must hold the same files.
mkdir -p "$trees/package-again/elsewhere"
tar -xzf "$trees/package/source"/jabberquackery-*.tar.gz -C "$trees/package-again/elsewhere"
again="$(echo "$trees/package-again/elsewhere"/jabberquackery-*)"
make_debian_package "$again"
cmp "$deb" "$(echo "$again"/build/package/jabberquackery_*.deb)"
echo "package: the same bytes from $first and $again"
(cd "$again/build/package" && cpack --config CPackSourceConfig.cmake)
if ! diff <(tar -tzf "$trees/package/source"/jabberquackery-*.tar.gz | sort) \
          <(tar -tzf "$again"/build/package/jabberquackery-*.tar.gz | sort); then
  echo "run-tests.sh: the source package made under build-tests/ holds other files" >&2
  exit 1
fi
echo "source package: the same files from under build-tests/"

echo "== Lint the manual page"
page="$first/build/package/jabberquackery.6"
mandoc -T lint -W warning "$page"
groff_warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$groff_warnings" ]; then
  echo "$groff_warnings"
  exit 1
fi
echo "manual page: no warnings"

echo "== Instructions a redirected poll costs in the README's build (printed, not checked)"
cmake -S . -B "$trees/readme" >/dev/null
cmake --build "$trees/readme" --target jabberquackery >/dev/null
bench/instructions_per_poll.sh "$trees/readme/jabberquackery"
