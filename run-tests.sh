#!/usr/bin/env bash
# Builds and runs every test, in stages (each named as the verdict names it):
# - packages: installs what is missing of the packages listed below with
#   apt-get (through sudo when not root), naming them first;
# - debian-flags: the suite built with Debian's flags exported the usual way
#   (dpkg-buildflags, hardening=+all), no build type, as a packager builds,
#   and warnings as errors, and blhc's check that every compile and link
#   line holds the hardening flags;
# - distribution-flags: those flags, exported and as debhelper passes them,
#   each once on every compile and link line and none overridden
#   (configured only);
# - valgrind: the unit tests again under valgrind's memcheck;
# - sanitizers: the suite again under AddressSanitizer and
#   UndefinedBehaviorSanitizer, in C++23, which must be the standard of every
#   compile line, and a configure in C++17, which must be refused; the
#   fault-injection shim built without the sanitizers;
# - clang: the suite again built by clang, optimised, with the default flags;
# - fuzz: a short fixed run of the key decoder's fuzz target;
# - s390x, i386: the unit tests built by Debian's cross compilers for a
#   big-endian and a 32-bit processor and run under qemu-user;
# - source-package: the source package made by a user other than root from a
#   read-only git checkout holding an untracked file: the tracked files
#   alone, with the usual modes;
# - package: the Debian package as the README's recipe makes it, from the
#   source package unpacked, checked by lintian (failing on any tag) and
#   blhc; cpack -G RPM refused;
# - reproducible: the same .deb built again from that source package
#   unpacked in another folder and under another umask (022 and 077), which
#   must be the same bytes (SOURCE_DATE_EPOCH from CHANGELOG, as Debian's
#   tools set it), and the source package made there the same files;
# - manual-page: a lint of the manual page by mandoc and groff;
# - poll-cost: the instructions a redirected poll costs in the README's build,
#   printed (it depends on the compiler, so it is not checked).
# The first stage that fails ends the run. The last line is the verdict,
# "run-tests: N passed, 0 failed" (and ", N skipped" when tests were) when
# every stage passed, with each stage and its count above it; a stage counts
# its tests, or else each of its checks as one. After a failure the last
# line names the stage that failed.
#
# With --quick it runs only the packages and debian-flags stages: one build
# and every test in it, for the inner loop.
#
# The builds are CMakePresets.json's configurations, which a developer
# builds one by one by name (cmake --workflow --preset sanitize). Build
# trees go to build-tests/, apart from the README's build/. Parallel
# jobs: CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL when set, else
# one per core.
set -euo pipefail
cd "$(dirname "$0")"

# --quick, for the inner loop. The program takes no command line; this
# script does.
quick=false
case "$*" in
  "") ;;
  --quick) quick=true ;;
  *)
    echo "usage: $0 [--quick]" >&2
    exit 2
    ;;
esac

trees=build-tests
mkdir -p "$trees"

# --- Stages and the verdict ---------------------------------------------------
# `stage NAME TITLE FUNCTION [ARGUMENTS]` runs the function in a subshell that
# stops at the first failing command. The function records what it ran with
# `tally PASSED FAILED [SKIPPED]`; a stage that records nothing counts as one
# check.
verdict_record="$trees/verdict.txt"
: > "$verdict_record"
stage_tally="$trees/stage-tally.txt"

tally() {
  echo "$1 $2 ${3:-0}" >> "$stage_tally"
}

# "N passed, N failed", and ", N skipped" when some were.
counts() {
  echo "$1 passed, $2 failed$([ "$3" -eq 0 ] || echo ", $3 skipped")"
}

stage() {
  local name=$1 title=$2
  shift 2
  echo "== $name: $title"
  : > "$stage_tally"
  local status
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  local passed=0 failed=0 skipped=0 p f k
  while read -r p f k; do
    passed=$((passed + p))
    failed=$((failed + f))
    skipped=$((skipped + k))
  done < "$stage_tally"
  if [ ! -s "$stage_tally" ] && [ $status -eq 0 ]; then
    passed=1
  fi
  if [ $status -ne 0 ] && [ $failed -eq 0 ]; then
    failed=1
  fi
  echo "$name $passed $failed $skipped $status" >> "$verdict_record"
  if [ $status -ne 0 ]; then
    exit $status
  fi
}

print_verdict() {
  local status=$?
  local name passed failed skipped stage_status failed_stage=""
  local total_passed=0 total_failed=0 total_skipped=0
  echo "== Verdict"
  while read -r name passed failed skipped stage_status; do
    echo "$name: $(counts "$passed" "$failed" "$skipped")"
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    total_skipped=$((total_skipped + skipped))
    if [ "$stage_status" -ne 0 ]; then
      failed_stage=$name
    fi
  done < "$verdict_record"
  if [ -n "$failed_stage" ]; then
    echo "run-tests: $(counts $total_passed $total_failed $total_skipped);" \
      "stage $failed_stage failed, the stages after it were not run"
  elif [ $status -ne 0 ]; then
    echo "run-tests: $(counts $total_passed $((total_failed + 1)) $total_skipped);" \
      "stopped outside a stage (status $status)"
  else
    echo "run-tests: $(counts $total_passed $total_failed $total_skipped)"
  fi
  rm -f "$stage_tally"
  exit $status
}
trap print_verdict EXIT

# ctest on a tree, with its further arguments, tallying its summary (ctest
# counts a skipped test among those that did not fail).
run_ctest() {
  local tree=$1 status=0
  shift
  ctest --test-dir "$tree" --output-on-failure --no-tests=error "$@" 2>&1 | tee "$tree/ctest.log" || status=$?
  local summary skipped
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$tree/ctest.log" | tail -n 1 || true)
  skipped=$(grep -c ' (Skipped)$' "$tree/ctest.log" || true)
  if [[ $summary =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    tally $((BASH_REMATCH[2] - BASH_REMATCH[1] - skipped)) "${BASH_REMATCH[1]}" "$skipped"
  fi
  return $status
}

# A GoogleTest program run as the command given, tallying its summary and
# printing it as "LABEL: N passed, N failed".
run_gtest() {
  local label=$1 log="$trees/$1-gtest.log" status=0
  shift
  "$@" 2>&1 | tee "$log" || status=$?
  # What ran, what passed and what was skipped; the rest failed (the brief
  # output does not count them).
  local ran passed skipped failed
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*$/\1/p' "$log")
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p' "$log")
  skipped=$(sed -n -E 's/^\[  SKIPPED \] ([0-9]+) tests?(\.|, listed below:)$/\1/p' "$log")
  if [ -n "$ran" ]; then
    failed=$((ran - ${passed:-0} - ${skipped:-0}))
    tally "${passed:-0}" "$failed" "${skipped:-0}"
    echo "$label: $(counts "${passed:-0}" "$failed" "${skipped:-0}")"
  fi
  return $status
}

# --- What the tests need --------------------------------------------------------
# The Debian packages the tests need, each with what shows it is there: a
# command, a file, or "fuzzer" (clang links a libFuzzer program). A package
# of another architecture is named package:architecture.
needed=(
  "cmake                cmake"
  "g++                  g++"
  "make                 make"
  "pkg-config           pkg-config"
  "gzip                 gzip"
  "git                  git"
  "dpkg-dev             dpkg-buildflags"
  "libgtest-dev         /usr/include/gtest/gtest.h"
  "libvterm-dev         /usr/include/vterm.h"
  "valgrind             valgrind"
  "clang                clang++"
  "libclang-rt-dev      fuzzer"
  "lintian              lintian"
  "blhc                 blhc"
  "mandoc               mandoc"
  "groff-base           groff"
  "g++-s390x-linux-gnu  s390x-linux-gnu-g++"
  "g++-i686-linux-gnu   i686-linux-gnu-g++"
  "qemu-user            qemu-s390x"
  "libgtest-dev:s390x   /usr/lib/s390x-linux-gnu/libgtest.a"
  "libvterm-dev:s390x   /usr/lib/s390x-linux-gnu/libvterm.a"
  "libgtest-dev:i386    /usr/lib/i386-linux-gnu/libgtest.a"
  "libvterm-dev:i386    /usr/lib/i386-linux-gnu/libvterm.a"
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

install_missing_packages() {
  local entry package shows missing=()
  for entry in "${needed[@]}"; do
    read -r package shows <<< "$entry"
    case "$shows" in
      /*) [ -e "$shows" ] || missing+=("$package") ;;
      fuzzer) command -v clang++ >/dev/null && links_fuzzer || missing+=("$package") ;;
      *) command -v "$shows" >/dev/null || missing+=("$package") ;;
    esac
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "every package needed is installed"
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "run-tests.sh: these packages are missing and cannot be installed without root: ${missing[*]}" >&2
      echo "run-tests.sh: install them (apt-get install ${missing[*]}) or run this as root" >&2
      return 1
    fi
    sudo="sudo"
  fi
  echo "== Installing with apt-get: ${missing[*]}"
  # The other architectures that packages are wanted for, each once.
  local architecture architectures=()
  for package in "${missing[@]}"; do
    case "$package" in
      *:*) architecture=${package#*:}
           printf '%s\n' "${architectures[@]}" | grep -qx "$architecture" || architectures+=("$architecture") ;;
    esac
  done
  for architecture in "${architectures[@]}"; do
    dpkg --print-foreign-architectures | grep -qx "$architecture" || $sudo dpkg --add-architecture "$architecture"
  done
  $sudo apt-get update
  # The C library of another architecture goes first, alone, at the version
  # of the machine's own (the two must be the same version): asked for with
  # the libraries that need it, apt-get gives up, or upgrades the machine's
  # own C library to the newest. Where that version is no longer offered,
  # the newest of both.
  local libc_version
  libc_version=$(dpkg-query -W -f '${Version}' libc6)
  for architecture in "${architectures[@]}"; do
    if ! dpkg-query -W -f '${Status}' "libc6:$architecture" 2>/dev/null | grep -q "ok installed"; then
      $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "libc6:$architecture=$libc_version" ||
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "libc6:$architecture"
    fi
  done
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

stage packages "Packages the tests need" install_missing_packages

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# --- Builds and tests -----------------------------------------------------------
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

build_with_debian_flags() {
  (
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    cmake --preset ci
  )
  cmake --build "$trees/ci"
  run_ctest "$trees/ci"
  # Debian's compiler makes PIE by default; its flags do not say so.
  check_build_flags "$trees/ci" --bindnow --debian
}
stage debian-flags "Build with Debian's flags and test (warnings as errors)" build_with_debian_flags
if $quick; then
  exit 0
fi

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

stage distribution-flags "Debian's flags exported and as debhelper passes them: each once, none overridden" \
  check_distribution_flags_once

unit_tests_under_valgrind() {
  run_gtest valgrind valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite --quiet \
    "$trees/ci/tests/unit_tests" --gtest_brief=1
}
stage valgrind "Unit tests under valgrind's memcheck" unit_tests_under_valgrind

build_with_sanitizers() {
  cmake --preset sanitize
  cmake --build "$trees/sanitize"
  run_ctest "$trees/sanitize"
  check_cxx_standard "$trees/sanitize"
  check_shim_uninstrumented "$trees/sanitize"
}
stage sanitizers "Build and test under AddressSanitizer and UndefinedBehaviorSanitizer, in C++23" build_with_sanitizers

build_with_clang() {
  cmake --preset clang
  cmake --build "$trees/clang"
  run_ctest "$trees/clang"
}
stage clang "Build with clang, optimised, and test (warnings as errors)" build_with_clang

fuzz_key_decoder() {
  cmake --preset fuzz
  cmake --build "$trees/fuzz" --target key_decoder_fuzz
  local fuzz_log="$trees/fuzz/fuzz.log"
  if ! "$trees/fuzz/fuzz/key_decoder_fuzz" -runs=300000 -seed=1 -max_len=64 -print_final_stats=1 \
       -artifact_prefix="$trees/fuzz/" \
       -dict=fuzz/key_sequences.dict > "$fuzz_log" 2>&1; then
    cat "$fuzz_log"
    return 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$fuzz_log"
  echo "fuzz: 300000 runs, no failure"
}
stage fuzz "Fuzz the key decoder (a fixed number of runs)" fuzz_key_decoder

# The unit tests for another processor, with the toolchain file of cmake/
# given, run under qemu-user (the toolchain file names it). The end-to-end
# tests stay on this machine's processor: they test the program against the
# kernel's pseudo-terminals, signals and stops, which qemu-user passes on
# to this machine's kernel with its own handling of signals between them,
# and a fault they showed there could be qemu's; the unit tests hold what
# depends on the processor (byte order, the width of long and pointers).
cross_unit_tests() {
  local architecture=$1 toolchain=$2 tree="$trees/$1"
  cmake -S . -B "$tree" --toolchain "$PWD/cmake/$toolchain" -DBUILD_TESTING=ON -DJQ_WARNINGS_AS_ERRORS=ON
  cmake --build "$tree" --target unit_tests
  local emulator
  emulator=$(sed -n 's/^set(JQ_CROSS_QEMU \(.*\))$/\1/p' "cmake/$toolchain")
  run_gtest "$architecture" "$emulator" "$tree/tests/unit_tests" --gtest_brief=1
}
stage s390x "Unit tests for s390x (big-endian), under qemu-user" cross_unit_tests s390x s390x-linux-gnu.cmake
stage i386 "Unit tests for i386 (32-bit), under qemu-user" cross_unit_tests i386 i686-linux-gnu.cmake

# --- The source package and the Debian package ----------------------------------
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l CHANGELOG -S Timestamp)
export SOURCE_DATE_EPOCH

# The files of a gzipped tarball, with their modes: "MODE PATH" a line,
# sorted, folders left out.
tarball_files() {
  tar -tvzf "$1" | awk '$1 !~ /^d/ { print $1, $NF }' | sort -k 2
}

# The source package as a user other than root makes it from a read-only
# git checkout of this tree, holding a file git does not track:
# the tracked files alone, files 644 or, where git says executable, 755.
# Run as root, the user is nobody; otherwise the user running this.
source_package_from_read_only_checkout() {
  if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
     [ "$(git rev-parse --show-toplevel)" != "$(pwd -P)" ]; then
    echo "not a git checkout: the source package of an unpacked source package is checked by the stage reproducible"
    tally 0 0
    return 0
  fi
  local as=() user
  user=$(id -un)
  # In a folder of its own that any user can reach, wherever this tree is.
  folder=$(mktemp -d)
  trap 'chmod -R u+w "$folder"; rm -rf "$folder"' EXIT
  chmod 755 "$folder"
  # The checkout holds the tracked files as they are in this tree, changes
  # not yet committed included (git stash create records them, or says
  # nothing when there are none).
  local commit
  commit=$(git stash create)
  git clone --quiet --shared --no-checkout . "$folder/checkout"
  git -C "$folder/checkout" checkout --quiet --detach "${commit:-HEAD}"
  touch "$folder/checkout/notes.txt"
  chmod -R a-w "$folder/checkout"
  mkdir "$folder/build"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody: "$folder/build"
    user=nobody
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/nonexistent)
  fi
  "${as[@]}" cmake -S "$folder/checkout" -B "$folder/build" -DBUILD_TESTING=OFF
  (cd "$folder/build" && "${as[@]}" cpack --config CPackSourceConfig.cmake)
  local tarball expected
  tarball=$(echo "$folder/build"/jabberquackery-*.tar.gz)
  expected=$(git -C "$folder/checkout" ls-files -s |
    awk -v top="$(basename "$tarball" .tar.gz)" '{ print ($1 == "100755" ? "-rwxr-xr-x" : "-rw-r--r--"), top "/" $4 }' |
    sort -k 2)
  if ! diff <(echo "$expected") <(tarball_files "$tarball"); then
    echo "run-tests.sh: the source package is not the tracked files with modes 644 and 755 (< wanted, > made)" >&2
    return 1
  fi
  if tar -tvzf "$tarball" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' | grep .; then
    echo "run-tests.sh: folders of the source package without mode 755" >&2
    return 1
  fi
  echo "source package: the $(echo "$expected" | wc -l) tracked files, made by $user from a read-only checkout"
}
stage source-package "The source package from a read-only checkout, by a user other than root" \
  source_package_from_read_only_checkout

# The README's recipe, run in the source folder given, under the umask given.
make_debian_package() (
  umask "$2"
  cd "$1"
  cmake -S . -B build/package -DBUILD_TESTING=OFF -DJQ_STATIC_CXX_RUNTIME=OFF -DJQ_WARNINGS_AS_ERRORS=ON
  cmake --build build/package
  cd build/package
  cpack -G DEB
)

first="$trees/package/jabberquackery-source"
debian_package() {
  rm -rf "$trees/package" "$trees/package-again"
  mkdir -p "$trees/package"
  # The source package made here holds the sources the tests see.
  cmake -S . -B "$trees/package/source" -DBUILD_TESTING=OFF
  (cd "$trees/package/source" && cpack --config CPackSourceConfig.cmake)
  mkdir "$first"
  tar -xzf "$trees/package/source"/jabberquackery-*.tar.gz -C "$first" --strip-components=1
  make_debian_package "$first" 022
  local deb
  deb="$(echo "$first"/build/package/jabberquackery_*.deb)"
  lintian --pedantic --info --display-experimental --fail-on error,warning,info,pedantic,experimental "$deb"
  echo "lintian: nothing to report"
  tally 1 0
  check_build_flags "$first/build/package" --all
  tally 1 0
  if ! (cd "$first/build/package" && cpack -G RPM 2>&1 || true) | grep -q "cpack -G RPM is not offered"; then
    echo "run-tests.sh: cpack -G RPM did not refuse; only DEB and the archives are offered" >&2
    return 1
  fi
  echo "cpack -G RPM: refused"
  tally 1 0
}
stage package "The Debian package as the README's recipe makes it, checked by lintian and blhc" debian_package

same_package_elsewhere() {
  # That folder lies under build-tests/, as a package builder's /build: its
  # source package must hold the same files.
  local again="$trees/package-again/elsewhere/jabberquackery-source"
  mkdir -p "$again"
  tar -xzf "$trees/package/source"/jabberquackery-*.tar.gz -C "$again" --strip-components=1
  make_debian_package "$again" 077
  cmp "$(echo "$first"/build/package/jabberquackery_*.deb)" "$(echo "$again"/build/package/jabberquackery_*.deb)"
  echo "package: the same bytes from $first under umask 022 and $again under umask 077"
  tally 1 0
  (cd "$again/build/package" && cpack --config CPackSourceConfig.cmake)
  if ! diff <(tarball_files "$(echo "$trees/package/source"/jabberquackery-*.tar.gz)") \
            <(tarball_files "$(echo "$again"/build/package/jabberquackery-*.tar.gz)"); then
    echo "run-tests.sh: the source package made from the unpacked one holds other files or modes" >&2
    return 1
  fi
  echo "source package: the same files from the unpacked source package under build-tests/"
  tally 1 0
}
stage reproducible "The same package from another folder and umask: the same bytes" same_package_elsewhere

lint_manual_page() {
  local page="$first/build/package/jabberquackery.6"
  mandoc -T lint -W warning "$page"
  local groff_warnings
  groff_warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$groff_warnings" ]; then
    echo "$groff_warnings"
    return 1
  fi
  echo "manual page: no warnings"
}
stage manual-page "Lint the manual page" lint_manual_page

poll_cost() {
  cmake -S . -B "$trees/readme" >/dev/null
  cmake --build "$trees/readme" --target jabberquackery >/dev/null
  bench/instructions_per_poll.sh "$trees/readme/jabberquackery"
}
stage poll-cost "Instructions a redirected poll costs in the README's build (printed, not checked)" poll_cost

