#!/usr/bin/env bash
# postgres-server.sh start|stop DIR: a PostgreSQL server of the tests' own, listening only on a Unix
# socket (no TCP port), started from initdb and stopped again. DIR/uri is its URI; host=DIR works
# too, through a link to the socket. The server's files and socket live in a folder of their own
# under /tmp, named in DIR/server: a socket path must be short, and as root the server runs as the
# postgres user that Debian's package creates (it refuses to run as root), who may not reach DIR.
set -euo pipefail
mode=${1:?start or stop}
dir=${2:?folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x $bin/pg_ctl ]] || { echo "postgres-server: no PostgreSQL server installed (Debian package postgresql)" >&2; exit 1; }
as_server() {
    if [[ $(id -u) == 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop() {
    [[ -f $dir/server ]] || return 0
    local server
    server=$(< "$dir/server")
    if [[ -d $server/data ]]; then
        as_server "$bin/pg_ctl" -D "$server/data" -m fast -w -t 60 stop > /dev/null 2>&1 || true
    fi
    rm -rf -- "$server"
    rm -f -- "$dir/server" "$dir/uri" "$dir/.s.PGSQL.5432"
}
case $mode in
start)
    # A server left running by a run that was killed goes first.
    stop
    mkdir -p "$dir"
    server=$(mktemp -d "${TMPDIR:-/tmp}/korvane-postgres.XXXXXX")
    echo "$server" > "$dir/server"
    [[ $(id -u) == 0 ]] && chown postgres: "$server"
    if ! as_server "$bin/initdb" -D "$server/data" -U korvane -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
        > "$server/initdb.log" 2>&1; then
        cat "$server/initdb.log" >&2
        exit 1
    fi
    # Without writes to disk that the tests do not need; KORVANE_PG_DURABLE=1 keeps the settings
    # Debian installs (fsync, synchronous commit and full page writes on), as users run it.
    durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    [[ ${KORVANE_PG_DURABLE:-0} == 1 ]] && durability=
    if ! as_server "$bin/pg_ctl" -D "$server/data" -l "$server/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $server $durability -c max_connections=300" \
        start > /dev/null; then
        cat "$server/server.log" >&2
        exit 1
    fi
    ln -sfn "$server/.s.PGSQL.5432" "$dir/.s.PGSQL.5432"
    echo "postgresql:///postgres?host=$server&user=korvane" > "$dir/uri"
    ;;
stop)
    stop
    ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
