#!/usr/bin/env bash
# Peak memory of one huge value: an exchange file of one component whose E_DESCRIPTION is
# MIB MiB (default 100), imported, shown and copied, on a catalogue file and on a private
# PostgreSQL server (tests/support/postgres-server.sh); and a file whose E_TYPE is that long,
# which import refuses. Each row: seconds, peak MiB (/usr/bin/time's maximum resident set), and
# that peak over the value's size.
#
#   bench/run-huge-value.sh [BUILD]   MIB=100 the value's size, SERVER=0 to leave the server out
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=${BENCH_DIR:-/tmp/korvane-bench}/huge-value
server=$work/postgres-server
mib=${MIB:-100}
cli=$build/app/korvane-cli
mkdir -p "$work"
cd "$work"

# The program's own file of no rows gives the schema part and <rs:data>; the one row goes after that.
rm -f empty.mdb
"$cli" --db empty.mdb clear > /dev/null
"$cli" --db empty.mdb export empty.ktz
value() { head -c $((mib << 20)) /dev/zero | tr '\0' "$1"; }
huge() { # file column
    { sed '$d' empty.ktz | sed '$d'
      printf "\t<z:row E_TYPE='%s' E_MARKING='1F' E_PACKAGE='SOT-23' E_FUNCTION='NPN' E_DESCRIPTION='%s' E_UPDATE='2020-01-01T10:00:00'/>\r\n</rs:data>\r\n</xml>" \
          "$([[ $2 == type ]] && value t || echo BC847B)" "$([[ $2 == description ]] && value d || echo x)"
    } > "$1"
}
[[ -s description-$mib.ktz ]] || huge "description-$mib.ktz" description
[[ -s type-$mib.ktz ]] || huge "type-$mib.ktz" type

# A command's seconds and peak MiB, whether it succeeds or (as a refused import) fails.
measured() {
    local out
    out=$(mktemp)
    /usr/bin/time -o "$out" -f '%e %M' "$@" > /dev/null 2> /dev/null || true
    tail -n 1 "$out" | awk '{printf "%s %.1f\n", $1, $2 / 1024}'
    rm -f "$out"
}
line() { # work "seconds peak"
    awk -v w="$1" -v m="$mib" '{printf "%-34s %8s %9s %7.2f\n", w, $1, $2, $2 / m}' <<<"$2"
}
printf '%-34s %8s %9s %7s\n' "value of $mib MiB" seconds peak_MiB x_value
line "show (file)" "$(measured "$cli" show "description-$mib.ktz")"
rm -f ktz.mdb copy.mdb
line "import (file)" "$(measured "$cli" --db ktz.mdb import "description-$mib.ktz")"
[[ $("$cli" --db ktz.mdb search --type BC847B | wc -c) -gt $((mib << 20)) ]] || echo "import stored no value" >&2
line "import refused E_TYPE (file)" "$(measured "$cli" --db ktz.mdb import "type-$mib.ktz")"
line "search (file)" "$(measured "$cli" --db ktz.mdb search --type BC847B)"
line "export (file)" "$(measured "$cli" --db ktz.mdb export out.ktz)"
line "copy (file to file)" "$(measured "$cli" copy ktz.mdb copy.mdb)"

if [[ ${SERVER:-1} != 0 ]]; then
    trap '"$here/tests/support/postgres-server.sh" stop "$server"' EXIT
    "$here/tests/support/postgres-server.sh" start "$server"
    uri() { echo "postgresql:///$1?host=$server&user=korvane"; }
    psql -q "$(uri postgres)" -c "DROP DATABASE IF EXISTS huge" -c "DROP DATABASE IF EXISTS huge_copy" \
        -c "CREATE DATABASE huge" -c "CREATE DATABASE huge_copy" 2> /dev/null
    line "import (server)" "$(measured "$cli" --db "$(uri huge)" import "description-$mib.ktz")"
    line "import refused E_TYPE (server)" "$(measured "$cli" --db "$(uri huge)" import "type-$mib.ktz")"
    line "copy (file to server)" "$(measured "$cli" copy ktz.mdb "$(uri huge_copy)")"
    rm -f back.mdb
    line "copy (server to file)" "$(measured "$cli" copy "$(uri huge)" back.mdb)"
fi
