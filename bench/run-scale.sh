#!/usr/bin/env bash
# Every long path of the program at 10,000, 100,000 and 1,000,000 components, each beside the
# sqlite3 tool doing the same work on the same file, in one run. Catalogues are grown row by row
# (korvane-generate N FILE --grown), so that their index pages lie scattered as in a user's file.
#
#   bench/run-scale.sh [BUILD]        SIZES="10000 100000" to choose the sizes, RUNS=5 the runs
#
# Columns: seconds of the program, its peak memory (VmHWM), seconds of sqlite3, and the ratio:
# medians of RUNS paired runs, the ratio the median of the pairs' ratios.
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
    k=; p=; s=
    for _ in $(seq "$RUNS"); do
        start=$(now)
        line=$(cd "$dir" && "$build/bench/startup_bench" 2> /dev/null)
        k+=" $(elapsed "$start" "$(field shown_at "$line")")"; p+=" $(field peak_rss_mib "$line")"
        s+=" $(timed sqlite3 "$dir/ktz.mdb" "SELECT rowid, E_TYPE, E_MARKING FROM Component ORDER BY E_TYPE")"
    done
    rows "start" "$k" "$p" "$s"

    # Searches and Browse in the window, from the click to the counters and footprint shown; the
    # plain searches once more as the engine answers them, after another program's write.
    declare -A lk=() ls=()
    pairs=("code 1A|Select * From component where E_MARKING Like'%1A%'"
        "type 847|Select * From component where E_TYPE Like'%847%'"
        "empty text|Select * From component where E_TYPE Like'%%'"
        "browse|SELECT rowid, E_TYPE, E_MARKING FROM Component ORDER BY E_TYPE"
        "engine code 1A|Select * From component where E_MARKING Like'%1A%'"
        "engine type 847|Select * From component where E_TYPE Like'%847%'")
    for _ in $(seq "$RUNS"); do
        lookup=$(cd "$dir" && "$build/bench/lookup_bench" 2> /dev/null)
        for pair in "${pairs[@]}"; do
            name=${pair%%|*}
            lk[$name]+=" $(grep -E "^$name " <<<"$lookup" | awk '{print $(NF-3)}')"
            ls[$name]+=" $(timed sqlite3 "$dir/ktz.mdb" "${pair#*|}")"
        done
    done
    for pair in "${pairs[@]}"; do
        name=${pair%%|*}
        rows "window $name" "${lk[$name]}" "-" "${ls[$name]}"
    done
    # Look-alike and upside-down searches (Ctrl+Enter: both options) beside the plain one, each
    # beside sqlite3 running the union of the search's expanded LIKE patterns.
    for code in 1A 6W 10S; do
        union=$("$build/bench/korvane-misread-sql" "$code" --similar --rotated)
        t=$(grep -E "^misread $code " <<<"$lookup" | awk '{print $(NF-3)}')
        s0=$(now); sqlite3 "$dir/ktz.mdb" "$union" > /dev/null; s1=$(now)
        row "window $code both" "$t" "-" "$(elapsed "$s0" "$s1")"
    done

    # korvane-cli search as a whole process, beside sqlite3 running the same SELECT in the same order.
    for pair in "type 74|E_TYPE|%74%" "code 1A|E_MARKING|%1A%"; do
        IFS='|' read -r name column pattern <<<"$pair"
        k=; p=; s=
        for _ in $(seq "$RUNS"); do
            read -r t m < <(cd "$dir" && measured "$build/app/korvane-cli" search "--${name% *}" "${name#* }")
            k+=" $t"; p+=" $m"
            read -r t _ < <(measured sqlite3 "$dir/ktz.mdb" "Select * From component where $column Like'$pattern' ORDER BY E_TYPE, E_MARKING")
            s+=" $t"
        done
        rows "cli search --$name" "$k" "$p" "$s"
    done
    # The look-alike and upside-down search of three codes, beside sqlite3 running the union of
    # the search's expanded LIKE patterns.
    for code in 1A 6W 10S; do
        union=$("$build/bench/korvane-misread-sql" "$code" --similar --rotated)
        k=; p=; s=
        for _ in $(seq "$RUNS"); do
            read -r t m < <(cd "$dir" && measured "$build/app/korvane-cli" search --code "$code" --similar --rotated)
            k+=" $t"; p+=" $m"
            read -r t _ < <(measured sqlite3 "$dir/ktz.mdb" "$union")
            s+=" $t"
        done
        rows "cli --code $code both" "$k" "$p" "$s"
    done

    # Export, beside sqlite3 -json dumping the table.
    k=; p=; s=
    for _ in $(seq "$RUNS"); do
        line=$(cd "$dir" && "$build/bench/maintenance_bench" export "$dir/export.ktz" 2> /dev/null | head -1)
        k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"
        read -r t _ < <(measured sh -c "sqlite3 -json '$dir/ktz.mdb' 'SELECT * FROM Component' > '$dir/dump.json'")
        s+=" $t"
    done
    rows "export" "$k" "$p" "$s"

    # Import of a tenth of the catalogue's size, half of it new, beside sqlite3 reading the same
    # rows as text into a staging table (.import) and merging them with one INSERT … SELECT …
    # WHERE NOT EXISTS, as psql does on the server; and beside that merge alone, the rows already
    # in the staging table.
    (cd "$dir" && "$build/bench/maintenance_bench" make-import "$dir/import.ktz" $((n / 10)) > /dev/null 2>&1)
    "$build/app/korvane-cli" show "$dir/import.ktz" | tail -n +2 > "$dir/import.tsv"
    merge="INSERT INTO Component SELECT * FROM Staging s WHERE NOT EXISTS
        (SELECT 1 FROM Component c WHERE c.E_TYPE = s.E_TYPE AND c.E_MARKING = s.E_MARKING);"
    k=; p=; s=; m=
    for _ in $(seq "$RUNS"); do
        fresh
        line=$(cd "$dir" && "$build/bench/maintenance_bench" import "$dir/import.ktz" 2> /dev/null | head -1)
        k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"
        cp "$base" "$dir/sql.mdb" && sync
        read -r t _ < <(measured sqlite3 "$dir/sql.mdb" "CREATE TABLE Staging AS SELECT * FROM Component WHERE 0;" \
            ".mode tabs" ".import '$dir/import.tsv' Staging" "$merge")
        s+=" $t"
        cp "$base" "$dir/sql.mdb" && sync
        sqlite3 "$dir/sql.mdb" "CREATE TABLE Staging AS SELECT * FROM Component WHERE 0;"
        sqlite3 "$dir/sql.mdb" ".mode tabs" ".import '$dir/import.tsv' Staging"
        read -r t _ < <(measured sqlite3 "$dir/sql.mdb" "$merge")
        m+=" $t"
    done
    rows "import $((n / 10)), half new" "$k" "$p" "$s"
    rows "import, beside merge alone" "$k" "$p" "$m"

    # Delete-all, beside DELETE FROM Component on a copy of the same file.
    k=; p=; s=
    for _ in $(seq "$RUNS"); do
        fresh
        line=$(cd "$dir" && "$build/bench/maintenance_bench" clear 2> /dev/null | head -1)
        k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"
        cp "$base" "$dir/sql.mdb" && sync && cat "$dir/sql.mdb" > /dev/null
        read -r t _ < <(measured sqlite3 "$dir/sql.mdb" "DELETE FROM Component")
        s+=" $t"
    done
    rows "delete all" "$k" "$p" "$s"
    fresh
    rm -f "$dir/sql.mdb" "$dir/dump.json" "$dir/export.ktz" "$dir/import.tsv"
done

# One file of 100,000 rows, half of them in the catalogue already, imported into 100,000,
# 1,000,000 and 5,000,000 components (IMPORT_SIZES): the grown catalogues begin with the same rows,
# so the file is made once from the smallest. korvane-cli import as a whole process and the
# window's import from the click, each beside sqlite3 reading the same rows as text into a staging
# table (.import) and merging them with one INSERT … SELECT … WHERE NOT EXISTS; the peak memory
# of both sides, sqlite3's last.
file_rows=100000
import_dir=$work/import-$file_rows
import_file "$file_rows" "$import_dir"
merge="INSERT INTO Component SELECT * FROM Staging s WHERE NOT EXISTS
    (SELECT 1 FROM Component c WHERE c.E_TYPE = s.E_TYPE AND c.E_MARKING = s.E_MARKING);"
echo "# import of $file_rows rows, half new, beside sqlite3: .import into a staging table and one INSERT … SELECT … WHERE NOT EXISTS"
printf '%s %11s\n' "$(header sqlite3_s)" sqlite3_MiB
for n in ${IMPORT_SIZES:-100000 1000000 5000000}; do
    base=$work/grown-$n.mdb
    dir=$work/run-$n
    mkdir -p "$dir"
    [[ -s $base ]] || "$build/bench/korvane-generate" "$n" "$base" --grown > /dev/null
    c=; cp_=; w=; wp=; s=; sp=
    for _ in $(seq "$RUNS"); do
        fresh
        read -r t m < <(cd "$dir" && measured "$build/app/korvane-cli" import "$import_dir/import.ktz")
        c+=" $t"; cp_+=" $m"
        cp "$base" "$dir/sql.mdb" && sync && cat "$dir/sql.mdb" > /dev/null
        read -r t m < <(measured sqlite3 "$dir/sql.mdb" "CREATE TABLE Staging AS SELECT * FROM Component WHERE 0;" \
            ".mode tabs" ".import '$import_dir/import.tsv' Staging" "$merge")
        s+=" $t"; sp+=" $m"
        rm -f "$dir/sql.mdb"
        fresh
        line=$(cd "$dir" && "$build/bench/maintenance_bench" import "$import_dir/import.ktz" 2> /dev/null | head -1)
        w+=" $(awk '{print $2}' <<<"$line")"; wp+=" $(awk '{print $5}' <<<"$line")"
    done
    rows_with_peaks "cli import $file_rows" "$c" "$cp_" "$s" "$sp"
    rows_with_peaks "window import $file_rows" "$w" "$wp" "$s" "$sp"
    rm -f "$dir/ktz.mdb"
done
rm -rf "$import_dir"
