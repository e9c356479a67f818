# Shell functions the bench scripts share, sourced with `. bench/figures.sh`.

# median N...: the middle of the numbers (the upper one of two)
median() { echo "$@" | tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# largest N...: the greatest of the numbers
largest() { echo "$@" | tr ' ' '\n' | sort -n | tail -1; }
# cpu_of FILE / mem_of FILE: user + system seconds, and peak MB, from the
# last line of `/usr/bin/time -f "%U %S %M"`
cpu_of() { awk 'END { printf "%.3f", $1 + $2 }' "$1"; }
mem_of() { awk 'END { printf "%.0f", $3 / 1024 }' "$1"; }
