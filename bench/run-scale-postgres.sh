#!/usr/bin/env bash
# The long paths of run-scale.sh with the catalogue on a PostgreSQL server, at 10,000, 100,000 and
# 1,000,000 components, each beside psql running the same statements on the same database. The
# server is a private one on a Unix socket (tests/support/postgres-server.sh), run twice: with
# fsync off, as the tests run it, and with the settings Debian installs (fsync, synchronous commit
# and full page writes on), as users run it; the catalogues are the grown ones of run-scale.sh,
# copied onto it with korvane-cli copy.
#
#   bench/run-scale-postgres.sh [BUILD]   SIZES="10000 100000" the sizes, RUNS=5 the runs,
#                                         DURABLE="0 1" the settings (0: fsync off, 1: Debian's),
#                                         GROWN=DIR where grown-N.mdb are (else made under the work folder),
#                                         GOALS=server only the server's delete, search and export rows,
#                                         LOAD=psql the catalogue put on the server by sqlite3 and psql,
#                                         COPY_SIZES="1000000 5000000" the sizes of the copy's block
#                                         (SIZES= or COPY_SIZES= leaves a block out)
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
# LOAD=psql puts its rows there by sqlite3 and psql's \copy (load_by_psql).
copied() {
    psql -q "$admin" -c "CREATE DATABASE $2"
    if [[ ${LOAD:-copy} == psql ]]; then
        load_by_psql "$1" "$2"
    else
        "$build/app/korvane-cli" copy "$1" "$(uri "$2")" > /dev/null
    fi
    psql -q "$(uri "$2")" -c "ANALYZE"
}

# The server's delete all, search and export beside the statement psql runs for each (the
# yardsticks the goals name), with the medians and minimums of RUNS paired runs and the peak memory
# of both sides; the export's own memory is its peak above what the window held before the click.
goal_header() {
    printf '%-9s %-28s %8s %8s %8s %8s %8s %8s %8s %7s\n' rows work korvane_s k_min k_MiB own_MiB psql_s p_min p_MiB ratio
}
minimum() { printf '%s\n' "$@" | sort -g | head -1; }
goal_row() { # work "korvane seconds ..." "peaks ..." "own ..." "psql seconds ..." "psql peaks ..."
    local k=($2) kp=($3) ko=($4) s=($5) sp=($6) r=() i
    for i in "${!k[@]}"; do r+=("$(awk "BEGIN{printf \"%.4f\", ${k[i]} / (${s[i]} > 0 ? ${s[i]} : 1e-9)}")"); done
    med() { [[ ${1:--} == - ]] && echo - || median "$@"; }
    printf '%-9s %-28s %8s %8s %8s %8s %8s %8s %8s %7s\n' "$n" "$1" "$(median "${k[@]}")" "$(minimum "${k[@]}")" \
        "$(med "${kp[@]}")" "$(med "${ko[@]}")" "$(median "${s[@]}")" "$(minimum "${s[@]}")" "$(med "${sp[@]}")" "$(median "${r[@]}")"
}
server_goals() {
    local k p o s q line t m
    goal_header
    # Delete all: the window's command beside psql's DELETE, which leaves readers all the rows or none.
    k=; p=; o=; s=; q=
    for _ in $(seq "$RUNS"); do
        fresh "$template"
        line=$(cd "$dir" && "$build/bench/maintenance_bench" clear 2> /dev/null | head -1)
        k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"; o+=" $(awk '{print $(NF-1)}' <<<"$line")"
        fresh "$template"
        read -r t m < <(measured psql -q "$KORVANE_DB" -c "DELETE FROM component")
        s+=" $t"; q+=" $m"
    done
    goal_row "delete all / DELETE" "$k" "$p" "$o" "$s" "$q"
    fresh "$template"
    # Search: the window's and korvane-cli's search of a code beside psql's ILIKE of its pattern.
    local ilike="SELECT * FROM component WHERE E_MARKING ILIKE '%1A%' $order"
    # The window answers from its snapshot while nobody changed the table, and by the server's
    # statement once another program did.
    local lookup w=; k=; s=; q=
    for _ in $(seq "$RUNS"); do
        lookup=$(cd "$dir" && "$build/bench/lookup_bench" 2> /dev/null)
        w+=" $(grep -E '^code 1A ' <<<"$lookup" | awk '{print $(NF-3)}')"
        k+=" $(grep -E '^engine code 1A ' <<<"$lookup" | awk '{print $(NF-3)}')"
        read -r t m < <(measured psql -qAt "$KORVANE_DB" -c "$ilike")
        s+=" $t"; q+=" $m"
    done
    goal_row "window code 1A / ILIKE" "$w" "-" "-" "$s" "$q"
    goal_row "window engine 1A / ILIKE" "$k" "-" "-" "$s" "$q"
    k=; p=; s=; q=
    for _ in $(seq "$RUNS"); do
        read -r t m < <(cd "$dir" && measured "$build/app/korvane-cli" search --code 1A)
        k+=" $t"; p+=" $m"
        read -r t m < <(measured psql -qAt "$KORVANE_DB" -c "$ilike")
        s+=" $t"; q+=" $m"
    done
    goal_row "cli search --code 1A / ILIKE" "$k" "$p" "-" "$s" "$q"
    # Export beside psql's ordered \copy of the table.
    k=; p=; o=; s=; q=
    for _ in $(seq "$RUNS"); do
        line=$(cd "$dir" && "$build/bench/maintenance_bench" export "$dir/export.ktz" 2> /dev/null | head -1)
        k+=" $(awk '{print $2}' <<<"$line")"; p+=" $(awk '{print $5}' <<<"$line")"; o+=" $(awk '{print $(NF-1)}' <<<"$line")"
        rm -f "$dir/export.ktz"
        read -r t m < <(measured psql -q "$KORVANE_DB" -c "\\copy (SELECT * FROM component $order) TO '$dir/dump.txt'")
        s+=" $t"; q+=" $m"
        rm -f "$dir/dump.txt"
    done
    goal_row "export / \\copy ORDER BY" "$k" "$p" "$o" "$s" "$q"
}
# The rows of a grown catalogue put on the server by sqlite3 and psql's \copy, into the tables and
# pictures korvane-cli copy makes from a small one: for sizes whose copy asks more of the server
# than the machine has.
load_by_psql() {
    local small=$work/grown-10000.mdb
    [[ -s $small ]] || "$build/bench/korvane-generate" 10000 "$small" --grown > /dev/null
    "$build/app/korvane-cli" copy "$small" "$(uri "$2")" > /dev/null
    psql -q "$(uri "$2")" -c "TRUNCATE component"
    sqlite3 -csv "$1" "SELECT E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE FROM Component ORDER BY rowid" \
        | psql -q "$(uri "$2")" -c "\\copy component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE) FROM STDIN WITH (FORMAT csv)"
    psql -q "$(uri "$2")" -c "VACUUM component"
}

for durable in ${DURABLE:-0 1}; do
    KORVANE_PG_DURABLE=$durable "$here/tests/support/postgres-server.sh" start "$server"
    echo "# server: fsync=$(psql -qAt "$admin" -c 'SHOW fsync'), synchronous_commit=$(psql -qAt "$admin" -c 'SHOW synchronous_commit'), full_page_writes=$(psql -qAt "$admin" -c 'SHOW full_page_writes')"
    header psql_s
    for n in ${SIZES-10000 100000 1000000}; do
        base=${GROWN:-$work}/grown-$n.mdb
        dir=$work/run-$n
        mkdir -p "$dir"
        [[ -s $base ]] || "$build/bench/korvane-generate" "$n" "$base" --grown > /dev/null
        template=grown_$n
        copied "$base" "$template"
        export KORVANE_DB
        KORVANE_DB=$(uri run)
        order="ORDER BY E_TYPE COLLATE \"C\", E_MARKING COLLATE \"C\", korvane_row"
        if [[ ${GOALS:-all} == server ]]; then
            server_goals
            psql -q "$admin" -c "DROP DATABASE run" -c "DROP DATABASE $template"
            continue
        fi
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
            "engine code 1A|$(like E_MARKING %1A%)" "engine type 847|$(like E_TYPE %847%)"
            "narrowed 1A|$(like E_MARKING %1A%) AND translate(E_PACKAGE, $fold) COLLATE \"C\" LIKE translate('SOT-23', $fold) ESCAPE ''"
            "narrowed 847|$(like E_TYPE %847%) AND translate(E_PACKAGE, $fold) COLLATE \"C\" LIKE translate('SOT-23', $fold) ESCAPE ''"
            "engine narrowed|$(like E_MARKING %1A%) AND translate(E_PACKAGE, $fold) COLLATE \"C\" LIKE translate('SOT-23', $fold) ESCAPE ''")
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
        # Another program's commit of one row, to the counters shown, beside psql reading the keys
        # in order as the refresh does; the longest frame; the idle window's processor time.
        live_rows "SELECT korvane_row, E_TYPE, E_MARKING FROM component $order" psql -q "$KORVANE_DB" -c
        fresh "$template"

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
        server_goals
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

    # copy of a whole catalogue to an empty one on the server and back to a new file, each in one
    # transaction, beside the engines' own clients doing the same copy: sqlite3 -csv into psql's
    # \copy … FROM STDIN, and psql's \copy … TO STDOUT into sqlite3's .import. Peaks: the client's
    # RSS (the largest of the yardstick's processes), and the server backend's, sampled: its VmHWM
    # (the shared buffers it touched included) and the most memory of its own (RssAnon).
    if [[ -n ${COPY_SIZES-1000000 5000000} ]]; then
        cols="E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE"
        # Runs a command while the backends of database $1 are sampled: "seconds client_MiB hwm_MiB anon_MiB".
        with_backend() {
            local db=$1 mark peak
            shift
            mark=$(mktemp)
            peak=$mark.peak
            (
                hwm=0 anon=0
                while [[ -e $mark ]]; do
                    for p in $(pgrep -f "^postgres: korvane $db " || true); do
                        read -r h a < <(awk '/^VmHWM/ {h = $2} /^RssAnon/ {a = $2} END {print h + 0, a + 0}' "/proc/$p/status" 2> /dev/null || echo "0 0")
                        ((h > hwm)) && hwm=$h
                        ((a > anon)) && anon=$a
                    done
                    sleep 0.1
                done
                echo "$((hwm / 1024)) $((anon / 1024))" > "$peak"
            ) &
            local sampler=$!
            local line
            line=$(measured "$@")
            rm -f "$mark"
            wait "$sampler"
            echo "$line $(< "$peak")"
            rm -f "$peak"
        }
        to_server() { # FILE URI
            { echo "\\copy component ($cols) FROM STDIN WITH (FORMAT csv)"
              sqlite3 -csv "$1" "SELECT $cols FROM Component ORDER BY rowid"
              echo '\.'
              echo "\\copy package (PACKAGE, IMAGE, OUTLINE) FROM STDIN WITH (FORMAT csv)"
              sqlite3 -csv "$1" "SELECT PACKAGE, '\\x' || hex(IMAGE), '\\x' || hex(OUTLINE) FROM Package ORDER BY rowid"
              echo '\.'; } | psql -X -q -1 -v ON_ERROR_STOP=1 "$2" -f -
        }
        to_file() { # URI FILE SCHEMA
            sqlite3 "$2" ".read $3" "BEGIN" \
                ".import --csv '|psql -X -qAt \"$1\" -c \"\\\\copy (SELECT $cols FROM component ORDER BY korvane_row) TO STDOUT WITH (FORMAT csv)\"' Component" \
                ".import --csv '|psql -X -qAt \"$1\" -c \"\\\\copy (SELECT PACKAGE, IMAGE, OUTLINE FROM package ORDER BY korvane_row) TO STDOUT WITH (FORMAT csv)\"' Package" \
                "COMMIT"
        }
        # work "korvane S C H A ..." "yardstick S C H A ...": medians and minimums of the seconds,
        # the largest peaks, the ratio the median of the pairs' ratios; the load beside them.
        copy_rows() {
            awk -v n="$n" -v work="$1" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v k="$2" -v y="$3" '
                function sorted(a, c,   i, j, t) { for (i = 2; i <= c; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
                function med(a, c) { return c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2 }
                BEGIN {
                    c = split(k, kv, " ") / 4; split(y, yv, " ")
                    for (i = 1; i <= c; i++) {
                        ks[i] = kv[4 * i - 3]; ys[i] = yv[4 * i - 3]; r[i] = ks[i] / (ys[i] > 0 ? ys[i] : 1e-9)
                        for (f = 1; f <= 3; f++) { if (kv[4 * i - 3 + f] > kp[f]) kp[f] = kv[4 * i - 3 + f]; if (yv[4 * i - 3 + f] > yp[f]) yp[f] = yv[4 * i - 3 + f] }
                    }
                    sorted(ks, c); sorted(ys, c); sorted(r, c)
                    printf "%-9s %-16s %8.3f %8.3f %6.0f %6.0f/%-5.0f %8.3f %8.3f %6.0f %6.0f/%-5.0f %6.2f  %s\n", n, work,
                        med(ks, c), ks[1], kp[1], kp[2], kp[3], med(ys, c), ys[1], yp[1], yp[2], yp[3], med(r, c), load
                }'
        }
        printf '%-9s %-16s %8s %8s %6s %12s %8s %8s %6s %12s %6s  %s\n' rows work korvane_s min cli_MB srv_hwm/anon \
            yard_s min cli_MB srv_hwm/anon ratio load
        for n in ${COPY_SIZES-1000000 5000000}; do
            base=$work/grown-$n.mdb
            dir=$work/copy-$n
            mkdir -p "$dir"
            [[ -s $base ]] || "$build/bench/korvane-generate" "$n" "$base" --grown > /dev/null
            sqlite3 "$base" .schema | grep -v sqlite_stat > "$dir/schema.sql"
            # An empty catalogue on the server, as the copy makes it, to copy onto; and the whole
            # one, to copy back from.
            rm -f "$dir/empty.mdb"
            sqlite3 "$dir/empty.mdb" ".read $dir/schema.sql"
            psql -q "$admin" -c "DROP DATABASE IF EXISTS copy_empty" -c "CREATE DATABASE copy_empty" \
                -c "DROP DATABASE IF EXISTS copy_full" -c "CREATE DATABASE copy_full" 2> /dev/null
            "$build/app/korvane-cli" copy "$dir/empty.mdb" "$(uri copy_empty)" > /dev/null
            "$build/app/korvane-cli" copy "$base" "$(uri copy_full)" > /dev/null
            psql -q "$(uri copy_full)" -c "VACUUM ANALYZE"
            onto() { psql -q "$admin" -c "DROP DATABASE IF EXISTS copy_run" -c "CREATE DATABASE copy_run TEMPLATE copy_empty" -c "CHECKPOINT" 2> /dev/null; }
            kt=; yt=; kb=; yb=
            for _ in $(seq "$RUNS"); do
                onto
                kt+=" $(with_backend copy_run "$build/app/korvane-cli" copy "$base" "$(uri copy_run)")"
                onto
                yt+=" $(with_backend copy_run bash -c "$(declare -f to_server); cols='$cols'; to_server '$base' '$(uri copy_run)'")"
                rm -f "$dir/back.mdb"
                kb+=" $(with_backend copy_full "$build/app/korvane-cli" copy "$(uri copy_full)" "$dir/back.mdb")"
                rm -f "$dir/back.mdb"
                yb+=" $(with_backend copy_full bash -c "$(declare -f to_file); cols='$cols'; to_file '$(uri copy_full)' '$dir/back.mdb' '$dir/schema.sql'")"
                rm -f "$dir/back.mdb"
            done
            copy_rows "copy to server" "$kt" "$yt"
            copy_rows "copy back" "$kb" "$yb"
            psql -q "$admin" -c "DROP DATABASE copy_run" -c "DROP DATABASE copy_empty" -c "DROP DATABASE copy_full"
            rm -f "$dir/back.mdb" "$dir/empty.mdb"
        done
    fi
    "$here/tests/support/postgres-server.sh" stop "$server"
done
