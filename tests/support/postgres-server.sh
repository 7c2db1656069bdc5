#!/usr/bin/env bash
# postgres-server.sh start|stop DIR: a PostgreSQL server of the tests' own, listening only on a Unix
# socket in DIR (no TCP port), started from initdb and stopped again. As root it runs as the
# postgres user that Debian's package creates, since the server refuses to run as root.
set -euo pipefail
mode=${1:?start or stop}
dir=${2:?folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x $bin/pg_ctl ]] || { echo "postgres-server: no PostgreSQL server installed (Debian package postgresql)" >&2; exit 1; }
as_server() {
    if [[ $(id -u) == 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case $mode in
start)
    rm -rf "$dir"
    mkdir -p "$dir"
    [[ $(id -u) == 0 ]] && chown postgres: "$dir"
    as_server "$bin/initdb" -D "$dir/data" -U korvane -A trust -E UTF8 --locale=C.UTF-8 --no-sync > "$dir/initdb.log"
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start > /dev/null
    echo "postgresql:///postgres?host=$dir&user=korvane" > "$dir/uri"
    ;;
stop)
    [[ -d $dir/data ]] && as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop > /dev/null || true
    ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
