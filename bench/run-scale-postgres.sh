#!/usr/bin/env bash
# The long paths of run-scale.sh with the catalogue on a PostgreSQL server, at 10,000, 100,000 and
# 1,000,000 components, each beside psql running the same statements on the same database. The
# server is a private one on a Unix socket (tests/support/postgres-server.sh), run twice: with
# fsync off, as the tests run it, and with the settings Debian installs (fsync, synchronous commit
# and full page writes on), as users run it; the catalogues are the grown ones of run-scale.sh,
# copied onto it with korvane-cli copy.
#
#   bench/run-scale-postgres.sh [BUILD]   SIZES="10000 100000" the sizes, RUNS=5 the runs,
#                                         DURABLE="0 1" the settings (0: fsync off, 1: Debian's)
#
# Columns as run-scale.sh: medians of RUNS paired runs, the ratio the median of the pairs' ratios.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=${BENCH_DIR:-/tmp/korvane-bench}/grown
server=${BENCH_DIR:-/tmp/korvane-bench}/postgres-server
mkdir -p "$work"
source "$here/bench/scale-common.sh"

trap '"$here/tests/support/postgres-server.sh" stop "$server"' EXIT
uri() { echo "postgresql:///$1?host=$server&user=korvane"; }
admin=$(uri postgres)
# A new copy of the catalogue, its writing checkpointed: else the checkpoint that the copy's log
# calls for may fall in either side's timed run.
fresh() { psql -q "$admin" -c "DROP DATABASE IF EXISTS run" -c "CREATE DATABASE run TEMPLATE $1" -c "CHECKPOINT" 2> /dev/null; }
# The catalogue file $1 copied onto the server as the database $2, its statistics gathered.
copied() {
    psql -q "$admin" -c "CREATE DATABASE $2"
    "$build/app/korvane-cli" copy "$1" "$(uri "$2")" > /dev/null
    psql -q "$(uri "$2")" -c "ANALYZE"
}

for durable in ${DURABLE:-0 1}; do
    KORVANE_PG_DURABLE=$durable "$here/tests/support/postgres-server.sh" start "$server"
    echo "# server: fsync=$(psql -qAt "$admin" -c 'SHOW fsync'), synchronous_commit=$(psql -qAt "$admin" -c 'SHOW synchronous_commit'), full_page_writes=$(psql -qAt "$admin" -c 'SHOW full_page_writes')"
    header psql_s
    for n in ${SIZES:-10000 100000 1000000}; do
        base=$work/grown-$n.mdb
        dir=$work/run-$n
        mkdir -p "$dir"
        [[ -s $base ]] || "$build/bench/korvane-generate" "$n" "$base" --grown > /dev/null
        template=grown_$n
        copied "$base" "$template"
        export KORVANE_DB
        KORVANE_DB=$(uri run)
        order="ORDER BY E_TYPE COLLATE \"C\", E_MARKING COLLATE \"C\", korvane_row"
        fold="'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'"
        like() { echo "SELECT * FROM component WHERE translate($1, $fold) COLLATE \"C\" LIKE translate('$2', $fold) ESCAPE ''"; }

        fresh "$template"
        k=; p=; s=
        for _ in $(seq "$RUNS"); do
            start=$(now)
            line=$(cd "$dir" && "$build/bench/startup_bench" 2> /dev/null)
            k+=" $(elapsed "$start" "$(field shown_at "$line")")"; p+=" $(field peak_rss_mib "$line")"
            s+=" $(timed psql -q "$KORVANE_DB" -c "SELECT korvane_row, E_TYPE, E_MARKING FROM component $order")"
        done
        rows "start" "$k" "$p" "$s"

        declare -A lk=() ls=()
        pairs=("code 1A|$(like E_MARKING %1A%)" "type 847|$(like E_TYPE %847%)" "empty text|$(like E_TYPE %%)"
            "browse|SELECT korvane_row, E_TYPE, E_MARKING FROM component $order"
            "engine code 1A|$(like E_MARKING %1A%)" "engine type 847|$(like E_TYPE %847%)")
        for _ in $(seq "$RUNS"); do
            lookup=$(cd "$dir" && "$build/bench/lookup_bench" 2> /dev/null)
            for pair in "${pairs[@]}"; do
                name=${pair%%|*}
                lk[$name]+=" $(grep -E "^$name " <<<"$lookup" | awk '{print $(NF-3)}')"
                ls[$name]+=" $(timed psql -q "$KORVANE_DB" -c "${pair#*|}")"
            done
        done
        for pair in "${pairs[@]}"; do
            name=${pair%%|*}
            rows "window $name" "${lk[$name]}" "-" "${ls[$name]}"
        done

        for pair in "type 74|E_TYPE|%74%" "code 1A|E_MARKING|%1A%"; do
            IFS='|' read -r name column pattern <<<"$pair"
            k=; p=; s=
            for _ in $(seq "$RUNS"); do
                read -r t m < <(cd "$dir" && measured "$build/app/korvane-cli" search "--${name% *}" "${name#* }")
                k+=" $t"; p+=" $m"
                read -r t _ < <(measured psql -qAt "$KORVANE_DB" -c "$(like "$column" "$pattern") $order")
                s+=" $t"
            done
            rows "cli search --$name" "$k" "$p" "$s"
        done

        # Export, beside psql's ordered \copy of the table.
        k=; p=; s=
        for _ in $(seq "$RUNS"); do
            line=$(cd "$dir" && "$build/bench/maintenance_bench" export "$dir/export.ktz" 2> /dev/null | head -1)
            k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"
            s+=" $(timed psql -q "$KORVANE_DB" -c "\\copy (SELECT * FROM component $order) TO '$dir/dump.txt'")"
        done
        rows "export" "$k" "$p" "$s"

        # Import of a tenth of the size, half new, beside psql's \copy into a staging table and
        # the same merge, both timed.
        (cd "$dir" && cp "$base" ktz.mdb && KORVANE_DB= "$build/bench/maintenance_bench" make-import "$dir/import.ktz" $((n / 10)) > /dev/null 2>&1)
        "$build/app/korvane-cli" show "$dir/import.ktz" | tail -n +2 > "$dir/import.tsv"
        merge="INSERT INTO component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE)
            SELECT * FROM staging s WHERE NOT EXISTS (SELECT 1 FROM component c WHERE c.E_TYPE = s.E_TYPE AND c.E_MARKING = s.E_MARKING)"
        k=; p=; s=
        for _ in $(seq "$RUNS"); do
            fresh "$template"
            line=$(cd "$dir" && "$build/bench/maintenance_bench" import "$dir/import.ktz" 2> /dev/null | head -1)
            k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"
            fresh "$template"
            psql -q "$KORVANE_DB" -c "CREATE TABLE staging (LIKE component)" -c "ALTER TABLE staging DROP COLUMN korvane_row"
            s+=" $(timed psql -q "$KORVANE_DB" -c "\\copy staging FROM '$dir/import.tsv' WITH (FORMAT text)" -c "$merge")"
        done
        rows "import $((n / 10)), half new" "$k" "$p" "$s"

        # Import of the same file into an empty catalogue, beside psql's \copy alone.
        k=; p=; s=
        for _ in $(seq "$RUNS"); do
            fresh "$template"
            psql -q "$KORVANE_DB" -c "TRUNCATE component"
            line=$(cd "$dir" && "$build/bench/maintenance_bench" import "$dir/import.ktz" 2> /dev/null | head -1)
            k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"
            fresh "$template"
            psql -q "$KORVANE_DB" -c "TRUNCATE component" -c "CREATE TABLE staging (LIKE component)" -c "ALTER TABLE staging DROP COLUMN korvane_row"
            s+=" $(timed psql -q "$KORVANE_DB" -c "\\copy staging FROM '$dir/import.tsv' WITH (FORMAT text)")"
        done
        rows "import $((n / 10)) into empty" "$k" "$p" "$s"

        k=; p=; s=
        for _ in $(seq "$RUNS"); do
            fresh "$template"
            line=$(cd "$dir" && "$build/bench/maintenance_bench" clear 2> /dev/null | head -1)
            k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"
            fresh "$template"
            s+=" $(timed psql -q "$KORVANE_DB" -c "DELETE FROM component")"
        done
        rows "delete all" "$k" "$p" "$s"
        psql -q "$admin" -c "DROP DATABASE run" -c "DROP DATABASE $template"
        rm -f "$dir/dump.txt" "$dir/export.ktz" "$dir/import.tsv" "$dir/ktz.mdb"
    done

    # One file of 100,000 rows, half of them in the catalogue already, imported by korvane-cli
    # into 100,000, 1,000,000 and 5,000,000 components (IMPORT_SIZES), as run-scale.sh does, beside
    # psql's \copy into a staging table and one INSERT … SELECT … WHERE NOT EXISTS; the peak
    # memory of both clients, psql's last.
    file_rows=100000
    import_dir=$work/import-$file_rows
    import_file "$file_rows" "$import_dir"
    merge="INSERT INTO component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE)
        SELECT * FROM staging s WHERE NOT EXISTS (SELECT 1 FROM component c WHERE c.E_TYPE = s.E_TYPE AND c.E_MARKING = s.E_MARKING)"
    echo "# import of $file_rows rows, half new, beside psql: \\copy into a staging table and one INSERT … SELECT … WHERE NOT EXISTS"
    printf '%s %11s\n' "$(header psql_s)" psql_MiB
    for n in ${IMPORT_SIZES:-100000 1000000 5000000}; do
        base=$work/grown-$n.mdb
        [[ -s $base ]] || "$build/bench/korvane-generate" "$n" "$base" --grown > /dev/null
        template=grown_$n
        copied "$base" "$template"
        export KORVANE_DB
        KORVANE_DB=$(uri run)
        k=; p=; s=; q=
        for _ in $(seq "$RUNS"); do
            fresh "$template"
            read -r t m < <(measured "$build/app/korvane-cli" import "$import_dir/import.ktz")
            k+=" $t"; p+=" $m"
            fresh "$template"
            psql -q "$KORVANE_DB" -c "CREATE TABLE staging (LIKE component)" -c "ALTER TABLE staging DROP COLUMN korvane_row"
            read -r t m < <(measured psql -q "$KORVANE_DB" -c "\\copy staging FROM '$import_dir/import.tsv' WITH (FORMAT text)" -c "$merge")
            s+=" $t"; q+=" $m"
        done
        rows_with_peaks "cli import $file_rows" "$k" "$p" "$s" "$q"
        psql -q "$admin" -c "DROP DATABASE run" -c "DROP DATABASE $template"
    done
    rm -rf "$import_dir"
    "$here/tests/support/postgres-server.sh" stop "$server"
done
