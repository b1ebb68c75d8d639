#!/usr/bin/env bash
# Instructions per poll of a whole redirected game, counted by callgrind
# (user space, start-up included). What the budget is and why: bench/README.md.
# Usage: bench/instructions_per_poll.sh [path/to/jabberquackery]   (needs valgrind)
set -euo pipefail
binary=${1:-build/jabberquackery}
rounds_header="$(dirname "$0")/../game/rounds.h"
constant() {
  sed -n "s/.*constexpr float $1 = \([0-9]*\);.*/\1/p" "$rounds_header"
}
rounds=$(constant ROUND_COUNT)
polls_per_round=$(constant POLLS_PER_ROUND)
if [ -z "$rounds" ] || [ -z "$polls_per_round" ]; then
  echo "instructions_per_poll.sh: no ROUND_COUNT or POLLS_PER_ROUND in $rounds_header" >&2
  exit 1
fi
polls=$((rounds * polls_per_round))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The title key and every poll: a whole game that ends on its results screen.
head -c $((1 + polls)) /dev/zero | tr '\0' '5' > "$work/input"
# With an empty environment: the program reads none, but the loader walks
# it at start, so the caller's (a test command exports a dozen flags) would
# move the figure.
if ! env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$binary" \
     < "$work/input" > "$work/output" 2> "$work/valgrind.log"; then
  echo "instructions_per_poll.sh: valgrind failed on $binary:" >&2
  cat "$work/valgrind.log" >&2
  exit 1
fi
total=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/valgrind.log")
if [ -z "$total" ]; then
  echo "instructions_per_poll.sh: valgrind counted nothing:" >&2
  cat "$work/valgrind.log" >&2
  exit 1
fi
echo "instructions: $total in all, $((total / polls)) a poll ($polls polls)"
# What runs outside main: the dynamic loader, the C and C++ runtimes' set-up.
in_main=$(callgrind_annotate --inclusive=yes "$work/callgrind.out" 2>/dev/null |
  awk '/:main( \[|$)/ && !found { gsub(",", "", $1); print $1; found = 1 }')
if [ -n "$in_main" ]; then
  echo "of which outside main (loading and start-up): $((total - in_main))"
fi
callgrind_annotate --inclusive=no "$work/callgrind.out" 2>/dev/null | sed -n '/file:function/,$p' | sed -n '2,9p'
