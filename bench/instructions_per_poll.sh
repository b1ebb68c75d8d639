#!/usr/bin/env bash
# Instructions per poll of a whole redirected game, counted by callgrind
# (user space, start-up included), which the machine's noise does not move.
# Usage: bench/instructions_per_poll.sh [path/to/jabberquackery]   (needs valgrind)
set -euo pipefail
binary=${1:-build/jabberquackery}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The title key and 80,000 polls: a whole game that ends on its results screen.
head -c 80001 /dev/zero | tr '\0' '5' > "$work/input"
if ! valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$binary" \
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
echo "instructions: $total in all, $((total / 80000)) a poll (80,000 polls)"
# What runs outside main: the dynamic loader, the C and C++ runtimes' set-up.
in_main=$(callgrind_annotate --inclusive=yes "$work/callgrind.out" 2>/dev/null |
  awk '/:main( \[|$)/ && !found { gsub(",", "", $1); print $1; found = 1 }')
if [ -n "$in_main" ]; then
  echo "of which outside main (loading and start-up): $((total - in_main))"
fi
callgrind_annotate --inclusive=no "$work/callgrind.out" 2>/dev/null | sed -n '/file:function/,$p' | sed -n '2,9p'
