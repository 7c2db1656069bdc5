#!/usr/bin/env bash
# Export of 1,000,000 rows, import of 100,000 rows (half new) into 1,000,000, delete-all of
# 1,000,000; beside them sqlite3 -json dumping the table and the same merge in plain SQL.
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
n=${N:-1000000}
base=${BENCH_DIR:-/tmp/korvane-bench}/n$n
work=${BENCH_DIR:-/tmp/korvane-bench}/maintenance
mkdir -p "$base" "$work"
[[ -s $base/ktz.mdb ]] || "$build/bench/korvane-generate" "$n" "$base/ktz.mdb"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}
seconds() { local s0 s1; s0=$(date +%s.%N); "$@"; s1=$(date +%s.%N); awk "BEGIN{printf \"%.3f\", $s1 - $s0}"; }

# Copies are synced first: the kernel writing a fresh copy back would otherwise run into the timing.
cp "$base/ktz.mdb" "$work/ktz.mdb" && sync
cd "$work"
"$build/bench/maintenance_bench" export "$work/export.ktz"
echo "sqlite3 -json dump: $(seconds sh -c "sqlite3 -json ktz.mdb 'SELECT * FROM Component' > dump.json") s"
ls -l export.ktz dump.json | awk '{print $5, $9}'

"$build/bench/maintenance_bench" make-import "$work/import.ktz" 100000
cp "$base/ktz.mdb" "$work/ktz.mdb" && sync
"$build/bench/maintenance_bench" import "$work/import.ktz"

# The same merge in plain SQL, from a staging table that holds the file's rows.
cp "$base/ktz.mdb" sql.mdb && sync
sqlite3 sql.mdb "CREATE TABLE Staging AS SELECT * FROM Component WHERE 0;"
"$build/app/korvane-cli" show import.ktz | tail -n +2 > import.tsv
sqlite3 sql.mdb ".mode tabs" ".import import.tsv Staging"
echo "plain SQL merge: $(seconds sqlite3 sql.mdb "INSERT INTO Component SELECT * FROM Staging s WHERE NOT EXISTS
  (SELECT 1 FROM Component c WHERE c.E_TYPE = s.E_TYPE AND c.E_MARKING = s.E_MARKING);") s"
echo "rows after the plain merge: $(sqlite3 sql.mdb 'SELECT count(*) FROM Component')"

cp "$base/ktz.mdb" "$work/ktz.mdb" && sync
"$build/bench/maintenance_bench" clear
