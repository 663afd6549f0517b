# A throwaway PostgreSQL server, for scripts that source this file and call
# pg_server_start: initdb into a new temporary directory, a server listening
# only on a socket there, trust for everyone on that socket unless
# PG_SERVER_HBA (lines put first in pg_hba.conf) says otherwise. The server
# is stopped and the directory removed on every way out of the script.
# pg_server_start DIR keeps the cluster in DIR instead (made by the first
# call, reused by later ones, never removed; its path must stay short, the
# socket lives there).
#
# Sets: pg_bindir (initdb, pg_ctl, psql), pg_dir (the directory, also the
# socket directory), pg_port, pg_superuser; as_server runs a command as the
# server's user. libpq's environment is cleared, so only the caller decides
# where clients connect.

unset PGHOST PGHOSTADDR PGPORT PGDATABASE PGUSER PGPASSWORD PGPASSFILE PGSERVICE PGSERVICEFILE PGSSLMODE || true

pg_server_start() {
    local d
    pg_bindir=
    for d in /usr/lib/postgresql/*/bin; do
        [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/psql" ] && pg_bindir=$d  # the glob sorts; the last is the newest
    done
    if [ -z "$pg_bindir" ]; then
        echo "pg_server: no PostgreSQL server binaries (initdb, pg_ctl, psql) under /usr/lib/postgresql/*/bin;" \
             "install the postgresql package (make deps)" >&2
        exit 1
    fi

    # initdb and postgres refuse to run as root: then the server is the postgres user's.
    as_server() { "$@"; }
    if [ "$(id -u)" = 0 ]; then
        if ! id postgres >/dev/null 2>&1; then
            echo "pg_server: running as root, but there is no postgres user to run the server (the postgresql package makes it)" >&2
            exit 1
        fi
        as_server() { runuser -u postgres -- "$@"; }
    fi

    pg_kept=
    if [ -n "${1:-}" ]; then
        mkdir -p "$1"
        pg_dir=$(cd "$1" && pwd)
        pg_kept=1
    else
        # Short and unique: a socket path must stay under about 100 bytes, and several runs may share the machine.
        pg_dir=$(mktemp -d /tmp/quadrix-pg.XXXXXX)
    fi
    pg_started=
    trap pg_server_cleanup EXIT
    trap 'exit 130' INT TERM
    if [ "$(id -u)" = 0 ]; then chown postgres: "$pg_dir"; fi
    cd "$pg_dir"  # the server user may not read the caller's directory

    pg_port=5432  # only names the socket file: no TCP listener
    pg_superuser=quadrix
    if [ ! -f "$pg_dir/data/PG_VERSION" ]; then
        as_server "$pg_bindir/initdb" -D "$pg_dir/data" -U "$pg_superuser" --auth=trust --locale=C -E UTF8 \
            >"$pg_dir/initdb.log" 2>&1 || { cat "$pg_dir/initdb.log" >&2; exit 1; }
    fi
    {
        [ -n "${PG_SERVER_HBA:-}" ] && printf '%s\n' "$PG_SERVER_HBA"
        echo "local all all trust"
    } | as_server tee "$pg_dir/data/pg_hba.conf" >/dev/null
    pg_started=1
    as_server "$pg_bindir/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 30 \
        -o "-c listen_addresses='' -c unix_socket_directories='$pg_dir' -c port=$pg_port -c fsync=off" start >/dev/null
}

pg_server_cleanup() {
    local status=$?
    if [ -n "${pg_started:-}" ]; then
        as_server "$pg_bindir/pg_ctl" -D "$pg_dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    fi
    if [ "$status" != 0 ] && [ -f "$pg_dir/server.log" ]; then
        echo "---- server log" >&2
        cat "$pg_dir/server.log" >&2 || true
    fi
    if [ -n "${pg_dir:-}" ] && [ -z "${pg_kept:-}" ]; then rm -rf "$pg_dir"; fi
    exit "$status"
}

# psql as the superuser on the server's socket.
pg_psql() { "$pg_bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_dir" -p "$pg_port" -U "$pg_superuser" "$@"; }
