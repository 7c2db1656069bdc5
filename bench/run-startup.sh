#!/usr/bin/env bash
# Start-up at 10,000, 100,000 and 1,000,000 components: time from exec to the window shown with
# its counters filled, peak memory, and beside it the sqlite3 tool reading the same rows in type order.
set -euo pipefail
build=${1:-$(dirname "$0")/../build}
build=$(cd "$build" && pwd)
work=${BENCH_DIR:-/tmp/korvane-bench}
mkdir -p "$work"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}
printf '%-9s %10s %10s %12s %7s\n' rows startup_s peak_MiB sqlite3_s ratio
for n in ${SIZES:-10000 100000 1000000}; do
    dir=$work/n$n
    mkdir -p "$dir"
    [[ -s $dir/ktz.mdb ]] || "$build/bench/korvane-generate" "$n" "$dir/ktz.mdb"
    cat "$dir/ktz.mdb" > /dev/null # the file in the page cache, as for every later run
    best=""
    for run in 1 2 3; do
        start=$(date +%s.%N)
        line=$(cd "$dir" && "$build/bench/startup_bench")
        shown=$(sed -E 's/.*shown_at=([0-9.]+).*/\1/' <<<"$line")
        rss=$(sed -E 's/.*peak_rss_mib=([0-9.]+).*/\1/' <<<"$line")
        t=$(awk "BEGIN{print $shown - $start}")
        if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; bestrss=$rss; fi
    done
    s0=$(date +%s.%N)
    sqlite3 "$dir/ktz.mdb" "SELECT * FROM Component ORDER BY E_TYPE" > /dev/null
    s1=$(date +%s.%N)
    sq=$(awk "BEGIN{print $s1 - $s0}")
    printf '%-9s %10.3f %10.1f %12.3f %7.2f\n' "$n" "$best" "$bestrss" "$sq" "$(awk "BEGIN{print $best / $sq}")"
done
