# Shared by the scale benchmarks (sourced): timing, peak memory and the rows of the table.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/korvane-bench-runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }
elapsed() { awk "BEGIN{printf \"%.3f\", $2 - $1}"; }
# Seconds of a command that prints what is not wanted.
timed() { local s0 s1; s0=$(now); "$@" > /dev/null 2>&1; s1=$(now); elapsed "$s0" "$s1"; }
# Seconds and peak MiB of a whole command: "S M".
measured() {
    local out s0 s1
    out=$(mktemp)
    s0=$(now)
    /usr/bin/time -o "$out" -f '%M' "$@" > /dev/null 2> /dev/null || true
    s1=$(now)
    awk -v s="$(elapsed "$s0" "$s1")" '{printf "%s %.1f\n", s, $1 / 1024}' "$out"
    rm -f "$out"
}
header() { printf '%-9s %-26s %9s %9s %11s %7s\n' rows work korvane_s peak_MiB "$1" ratio; }
row() { # work seconds peak other-seconds
    printf '%-9s %-26s %9s %9s %11s %7s\n' "$n" "$1" "$2" "$3" "$4" "$(awk "BEGIN{printf \"%.2f\", $2 / ($4 > 0 ? $4 : 1e-9)}")"
}
field() { sed -E "s/.*$1=([0-9.]+).*/\\1/" <<<"$2"; }
# Each row is the median of RUNS paired runs (korvane, then the engine's client, in turn).
RUNS=${RUNS:-3}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# work "korvane seconds ..." "peaks ..." "other seconds ...": medians, the ratio the median of the pairs' ratios.
rows() {
    local k=($2) p=($3) s=($4) r=() i peak
    for i in "${!k[@]}"; do r+=("$(awk "BEGIN{printf \"%.4f\", ${k[i]} / (${s[i]} > 0 ? ${s[i]} : 1e-9)}")"); done
    peak=-
    [[ ${p[0]:--} != - ]] && peak=$(median "${p[@]}")
    printf '%-9s %-26s %9s %9s %11s %7s\n' "$n" "$1" "$(median "${k[@]}")" "$peak" "$(median "${s[@]}")" "$(median "${r[@]}")"
}
# The same with the engine's client's peak memory in a column of its own after the ratio:
# work "korvane seconds ..." "peaks ..." "other seconds ..." "other peaks ...".
rows_with_peaks() {
    local q=($5)
    printf '%s %11s\n' "$(rows "$1" "$2" "$3" "$4")" "$(median "${q[@]}")"
}
# The one file the import rows take into every size: DIR/import.ktz of N rows, half of
# them every other row of grown-N.mdb (with which every larger grown catalogue begins, the same
# generator and seed), each beside a new one, and its rows as text for the engine's client,
# DIR/import.tsv. Needs $build and $work.
import_file() { # N DIR
    local first=$work/grown-$1.mdb
    mkdir -p "$2"
    [[ -s $first ]] || "$build/bench/korvane-generate" "$1" "$first" --grown > /dev/null
    cp "$first" "$2/ktz.mdb"
    (cd "$2" && KORVANE_DB= "$build/bench/maintenance_bench" make-import "$2/import.ktz" "$1" 2 > /dev/null 2>&1)
    "$build/app/korvane-cli" show "$2/import.ktz" | tail -n +2 > "$2/import.tsv"
    rm -f "$2/ktz.mdb"
}
