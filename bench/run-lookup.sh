#!/usr/bin/env bash
# Searches and Browse on a generated catalogue of 1,000,000 components, beside the sqlite3 tool
# running the same SELECT to /dev/null (for a look-alike search, the union of its LIKE patterns);
# the time to paint a page of the grid, a step of its scroll bar's thumb dragged down the table, and
# the code and type searches once more as the engine answers them, after another program's write.
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
n=${N:-1000000}
dir=${BENCH_DIR:-/tmp/korvane-bench}/n$n
mkdir -p "$dir"
[[ -s $dir/ktz.mdb ]] || "$build/bench/korvane-generate" "$n" "$dir/ktz.mdb"
cat "$dir/ktz.mdb" > /dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}
(cd "$dir" && "$build/bench/lookup_bench")
for statement in "Select * From component where E_MARKING Like'%1A%'" "Select * From component where E_TYPE Like'%847%'" \
                 "Select * From component where E_TYPE Like'%%'" "SELECT * FROM Component ORDER BY E_TYPE"; do
    s0=$(date +%s.%N)
    sqlite3 "$dir/ktz.mdb" "$statement" > /dev/null
    s1=$(date +%s.%N)
    printf 'sqlite3 %-55s %8.3f s\n' "$statement" "$(awk "BEGIN{print $s1 - $s0}")"
done
# The look-alike and upside-down searches beside sqlite3 running the union of their expanded LIKE
# patterns (korvane-misread-sql writes it).
for code in 1A 6W 10S; do
    statement=$("$build/bench/korvane-misread-sql" "$code" --similar --rotated)
    s0=$(date +%s.%N)
    sqlite3 "$dir/ktz.mdb" "$statement" > /dev/null
    s1=$(date +%s.%N)
    printf 'sqlite3 %-55s %8.3f s\n' "union of the patterns of $code both" "$(awk "BEGIN{print $s1 - $s0}")"
done
