#!/usr/bin/env bash
# The long paths of run-scale.sh with the catalogue on a PostgreSQL server, at 10,000, 100,000 and
# 1,000,000 components, each beside psql running the same statements on the same database. The
# server is a private one on a Unix socket (tests/support/postgres-server.sh); the catalogues are
# the grown ones of run-scale.sh, copied onto it with korvane-cli copy.
#
#   bench/run-scale-postgres.sh [BUILD]        SIZES="10000 100000" to choose the sizes
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=${BENCH_DIR:-/tmp/korvane-bench}/grown
server=${BENCH_DIR:-/tmp/korvane-bench}/postgres-server
mkdir -p "$work"
source "$here/bench/scale-common.sh"

"$here/tests/support/postgres-server.sh" start "$server"
trap '"$here/tests/support/postgres-server.sh" stop "$server"' EXIT
uri() { echo "postgresql:///$1?host=$server&user=korvane"; }
admin=$(uri postgres)
fresh() { psql -q "$admin" -c "DROP DATABASE IF EXISTS run" -c "CREATE DATABASE run TEMPLATE $1"; }

header psql_s
for n in ${SIZES:-10000 100000 1000000}; do
    base=$work/grown-$n.mdb
    dir=$work/run-$n
    mkdir -p "$dir"
    [[ -s $base ]] || "$build/bench/korvane-generate" "$n" "$base" --grown > /dev/null
    template=grown_$n
    psql -q "$admin" -c "CREATE DATABASE $template"
    "$build/app/korvane-cli" copy "$base" "$(uri $template)" > /dev/null
    psql -q "$(uri $template)" -c "ANALYZE"
    export KORVANE_DB
    KORVANE_DB=$(uri run)
    order="SELECT korvane_row, E_TYPE, E_MARKING FROM component ORDER BY E_TYPE COLLATE \"C\", E_MARKING COLLATE \"C\", korvane_row"
    fold="'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'"

    fresh "$template"
    start=$(now)
    line=$(cd "$dir" && "$build/bench/startup_bench" 2> /dev/null)
    row "start" "$(elapsed "$start" "$(field shown_at "$line")")" "$(field peak_rss_mib "$line")" "$(timed psql -q "$KORVANE_DB" -c "$order")"

    lookup=$(cd "$dir" && "$build/bench/lookup_bench" 2> /dev/null)
    for pair in "code 1A|E_MARKING|%1A%" "type 847|E_TYPE|%847%" "empty text|E_TYPE|%%"; do
        IFS='|' read -r name column pattern <<<"$pair"
        t=$(grep -E "^$name " <<<"$lookup" | awk '{print $(NF-3)}')
        statement="SELECT * FROM component WHERE translate($column, $fold) COLLATE \"C\" LIKE translate('$pattern', $fold) ESCAPE ''"
        row "window $name" "$t" "-" "$(timed psql -q "$KORVANE_DB" -c "$statement")"
    done
    t=$(grep -E "^browse " <<<"$lookup" | awk '{print $(NF-3)}')
    row "window browse" "$t" "-" "$(timed psql -q "$KORVANE_DB" -c "$order")"

    read -r t m < <(cd "$dir" && measured "$build/app/korvane-cli" search --code 1A)
    statement="SELECT * FROM component WHERE translate(E_MARKING, $fold) COLLATE \"C\" LIKE translate('%1A%', $fold) ESCAPE ''"
    row "cli search --code 1A" "$t" "$m" "$(timed psql -q "$KORVANE_DB" -c "$statement")"

    line=$(cd "$dir" && "$build/bench/maintenance_bench" export "$dir/export.ktz" 2> /dev/null | head -1)
    row "export" "$(awk '{print $2}' <<<"$line")" "$(awk '{print $5}' <<<"$line")" \
        "$(timed sh -c "psql -qAt '$KORVANE_DB' -c 'SELECT * FROM component' > '$dir/dump.txt'")"

    (cd "$dir" && cp "$base" ktz.mdb && KORVANE_DB= "$build/bench/maintenance_bench" make-import "$dir/import.ktz" $((n / 10)) > /dev/null 2>&1)
    fresh "$template"
    "$build/app/korvane-cli" show "$dir/import.ktz" | tail -n +2 | sed 's/\\N//g' > "$dir/import.tsv"
    psql -q "$KORVANE_DB" -c "CREATE TABLE staging (LIKE component)" -c "ALTER TABLE staging DROP COLUMN korvane_row" \
        -c "\\copy staging FROM '$dir/import.tsv' WITH (FORMAT text, NULL '')"
    merge="INSERT INTO component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE)
        SELECT * FROM staging s WHERE NOT EXISTS (SELECT 1 FROM component c WHERE c.E_TYPE = s.E_TYPE AND c.E_MARKING = s.E_MARKING)"
    st=$(timed psql -q "$KORVANE_DB" -c "$merge")
    fresh "$template"
    line=$(cd "$dir" && "$build/bench/maintenance_bench" import "$dir/import.ktz" 2> /dev/null | head -1)
    row "import $((n / 10)), half new" "$(awk '{print $2}' <<<"$line")" "$(awk '{print $5}' <<<"$line")" "$st"

    fresh "$template"
    line=$(cd "$dir" && "$build/bench/maintenance_bench" clear 2> /dev/null | head -1)
    fresh "$template"
    row "delete all" "$(awk '{print $2}' <<<"$line")" "$(awk '{print $5}' <<<"$line")" "$(timed psql -q "$KORVANE_DB" -c "DELETE FROM component")"
    psql -q "$admin" -c "DROP DATABASE run" -c "DROP DATABASE $template"
    rm -f "$dir/dump.txt" "$dir/export.ktz" "$dir/import.tsv" "$dir/ktz.mdb"
done
