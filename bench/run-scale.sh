#!/usr/bin/env bash
# Every long path of the program at 10,000, 100,000 and 1,000,000 components, each beside the
# sqlite3 tool doing the same work on the same file, in one run. Catalogues are grown row by row
# (korvane-generate N FILE --grown), so that their index pages lie scattered as in a user's file.
#
#   bench/run-scale.sh [BUILD]        SIZES="10000 100000" to choose the sizes
#
# Columns: seconds of the program, its peak memory (VmHWM), seconds of sqlite3, and the ratio.
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
work=${BENCH_DIR:-/tmp/korvane-bench}/grown
mkdir -p "$work"
source "$(dirname "$0")/scale-common.sh"
fresh() { cp "$base" "$dir/ktz.mdb" && sync && cat "$dir/ktz.mdb" > /dev/null; }

header sqlite3_s
for n in ${SIZES:-10000 100000 1000000}; do
    base=$work/grown-$n.mdb
    dir=$work/run-$n
    mkdir -p "$dir"
    [[ -s $base ]] || "$build/bench/korvane-generate" "$n" "$base" --grown > /dev/null
    fresh

    # Start: exec to the window shown with its counters filled.
    start=$(now)
    line=$(cd "$dir" && "$build/bench/startup_bench" 2> /dev/null)
    t=$(elapsed "$start" "$(field shown_at "$line")")
    s0=$(now); sqlite3 "$dir/ktz.mdb" "SELECT rowid, E_TYPE, E_MARKING FROM Component ORDER BY E_TYPE" > /dev/null; s1=$(now)
    row "start" "$t" "$(field peak_rss_mib "$line")" "$(elapsed "$s0" "$s1")"

    # Searches and Browse in the window, from the click to the counters and footprint shown.
    lookup=$(cd "$dir" && "$build/bench/lookup_bench" 2> /dev/null)
    for pair in "code 1A|Select * From component where E_MARKING Like'%1A%'" \
                "type 847|Select * From component where E_TYPE Like'%847%'" \
                "empty text|Select * From component where E_TYPE Like'%%'" \
                "browse|SELECT rowid, E_TYPE, E_MARKING FROM Component ORDER BY E_TYPE"; do
        name=${pair%%|*}
        statement=${pair#*|}
        t=$(grep -E "^$name " <<<"$lookup" | awk '{print $(NF-3)}')
        s0=$(now); sqlite3 "$dir/ktz.mdb" "$statement" > /dev/null; s1=$(now)
        row "window $name" "$t" "-" "$(elapsed "$s0" "$s1")"
    done
    # Look-alike and upside-down searches (Ctrl+Enter: both options) beside the plain one, each
    # beside sqlite3 running the union of the search's expanded LIKE patterns.
    for code in 1A 6W 10S; do
        union=$("$build/bench/korvane-misread-sql" "$code" --similar --rotated)
        t=$(grep -E "^misread $code " <<<"$lookup" | awk '{print $(NF-3)}')
        s0=$(now); sqlite3 "$dir/ktz.mdb" "$union" > /dev/null; s1=$(now)
        row "window $code both" "$t" "-" "$(elapsed "$s0" "$s1")"
    done

    # korvane-cli search as a whole process, beside sqlite3 running the same SELECT.
    read -r t m < <(cd "$dir" && measured "$build/app/korvane-cli" search --code 1A)
    read -r st _ < <(measured sqlite3 "$dir/ktz.mdb" "Select * From component where E_MARKING Like'%1A%'")
    row "cli search --code 1A" "$t" "$m" "$st"
    for code in 1A 6W 10S; do
        union=$("$build/bench/korvane-misread-sql" "$code" --similar --rotated)
        read -r t m < <(cd "$dir" && measured "$build/app/korvane-cli" search --code "$code" --similar --rotated)
        read -r st _ < <(measured sqlite3 "$dir/ktz.mdb" "$union")
        row "cli --code $code both" "$t" "$m" "$st"
    done

    # Export, beside sqlite3 -json dumping the table.
    line=$(cd "$dir" && "$build/bench/maintenance_bench" export "$dir/export.ktz" 2> /dev/null | head -1)
    read -r st _ < <(measured sh -c "sqlite3 -json '$dir/ktz.mdb' 'SELECT * FROM Component' > '$dir/dump.json'")
    row "export" "$(awk '{print $2}' <<<"$line")" "$(awk '{print $5}' <<<"$line")" "$st"

    # Import of a tenth of the catalogue's size, half of it new, beside the same merge in plain
    # SQL from a staging table (the file's parse not counted there).
    (cd "$dir" && "$build/bench/maintenance_bench" make-import "$dir/import.ktz" $((n / 10)) > /dev/null 2>&1)
    fresh
    line=$(cd "$dir" && "$build/bench/maintenance_bench" import "$dir/import.ktz" 2> /dev/null | head -1)
    cp "$base" "$dir/sql.mdb" && sync
    sqlite3 "$dir/sql.mdb" "CREATE TABLE Staging AS SELECT * FROM Component WHERE 0;"
    "$build/app/korvane-cli" show "$dir/import.ktz" | tail -n +2 > "$dir/import.tsv"
    sqlite3 "$dir/sql.mdb" ".mode tabs" ".import '$dir/import.tsv' Staging"
    read -r st _ < <(measured sqlite3 "$dir/sql.mdb" "INSERT INTO Component SELECT * FROM Staging s WHERE NOT EXISTS
        (SELECT 1 FROM Component c WHERE c.E_TYPE = s.E_TYPE AND c.E_MARKING = s.E_MARKING);")
    row "import $((n / 10)), half new" "$(awk '{print $2}' <<<"$line")" "$(awk '{print $5}' <<<"$line")" "$st"

    # Delete-all, beside DELETE FROM Component on a copy of the same file.
    fresh
    line=$(cd "$dir" && "$build/bench/maintenance_bench" clear 2> /dev/null | head -1)
    cp "$base" "$dir/sql.mdb" && sync && cat "$dir/sql.mdb" > /dev/null
    read -r st _ < <(measured sqlite3 "$dir/sql.mdb" "DELETE FROM Component")
    row "delete all" "$(awk '{print $2}' <<<"$line")" "$(awk '{print $5}' <<<"$line")" "$st"
    rm -f "$dir/sql.mdb" "$dir/dump.json" "$dir/export.ktz" "$dir/import.tsv"
done
