#!/bin/bash
# A throwaway PostgreSQL server for the engine's PostgreSQL test: initdb into
# a temporary directory, a server listening only on a socket there, the
# sample loaded, the test run against it; the server is stopped and the
# directory removed on every way out.
#
# usage: pg_engine.sh QUADRIX_SAMPLEDB PG_ENGINE_TEST [gtest arguments...]
set -euo pipefail

sampledb=$1
test_binary=$2
shift 2

# Only this script decides where libpq connects.
unset PGHOST PGHOSTADDR PGPORT PGDATABASE PGUSER PGPASSWORD PGPASSFILE PGSERVICE PGSERVICEFILE PGSSLMODE || true

bindir=
for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/psql" ] && bindir=$d  # the glob sorts; the last is the newest
done
if [ -z "$bindir" ]; then
    echo "pg_engine: no PostgreSQL server binaries (initdb, pg_ctl, psql) under /usr/lib/postgresql/*/bin;" \
         "install the postgresql package (make deps)" >&2
    exit 1
fi

# initdb and postgres refuse to run as root: then the server is the postgres user's.
as_server() { "$@"; }
if [ "$(id -u)" = 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
        echo "pg_engine: running as root, but there is no postgres user to run the server (the postgresql package makes it)" >&2
        exit 1
    fi
    as_server() { runuser -u postgres -- "$@"; }
fi

# Short and unique: a socket path must stay under about 100 bytes, and several runs may share the machine.
tmp=$(mktemp -d /tmp/quadrix-pg.XXXXXX)
started=
cleanup() {
    status=$?
    if [ -n "$started" ]; then
        as_server "$bindir/pg_ctl" -D "$tmp/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    fi
    if [ "$status" != 0 ] && [ -f "$tmp/server.log" ]; then
        echo "---- server log" >&2
        cat "$tmp/server.log" >&2 || true
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
[ "$(id -u)" = 0 ] && chown postgres: "$tmp"
cd "$tmp"  # the server user may not read the caller's directory

port=5432  # only names the socket file: no TCP listener
superuser=quadrix
as_server "$bindir/initdb" -D "$tmp/data" -U "$superuser" --auth=trust --locale=C -E UTF8 >"$tmp/initdb.log" 2>&1 ||
    { cat "$tmp/initdb.log" >&2; exit 1; }
# One role that must give a password; everyone else is trusted on the socket.
{
    echo "local all locked scram-sha-256"
    echo "local all all trust"
} | as_server tee "$tmp/data/pg_hba.conf" >/dev/null
started=1
as_server "$bindir/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -t 30 \
    -o "-c listen_addresses='' -c unix_socket_directories='$tmp' -c port=$port -c fsync=off" start >/dev/null

password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
"$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$tmp" -p "$port" -U "$superuser" -d postgres <<SQL
CREATE DATABASE dbdemos;
CREATE DATABASE empty;
SET password_encryption = 'scram-sha-256';
CREATE ROLE locked LOGIN PASSWORD '$password';
SQL

mkdir "$tmp/client" "$tmp/nosocket"
cat >"$tmp/client/engine.ini" <<INI
[Aliases]
SQLITEDEMOS=dbdemos.sqlite

[Alias DBDEMOS]
Driver=PostgreSQL
Host=$tmp
Port=$port
Database=dbdemos
User=$superuser

; nothing listens there
[Alias NOSERVER]
Driver=PostgreSQL
Host=$tmp/nosocket
Port=$port
Database=dbdemos
User=$superuser

[Alias NODATABASE]
Driver=PostgreSQL
Host=$tmp
Port=$port
Database=nosuchdb
User=$superuser

; a database without the sample's tables
[Alias EMPTY]
Driver=PostgreSQL
Host=$tmp
Port=$port
Database=empty
User=$superuser

; a role the server asks for a password
[Alias LOCKED]
Driver=PostgreSQL
Host=$tmp
Port=$port
Database=dbdemos
User=locked
INI
export QUADRIX_ENGINE_CONFIG=$tmp/client/engine.ini

# The same options for both: the defaults. A smaller sample first, which
# the second load must replace whole.
"$sampledb" "$tmp/client/dbdemos.sqlite"
"$sampledb" --alias DBDEMOS --parts 3 --customers 2 --orders 2 --items 2
"$sampledb" --alias DBDEMOS

export QUADRIX_PG_HOST=$tmp QUADRIX_PG_PORT=$port QUADRIX_PG_USER=$superuser QUADRIX_PG_LOCKED_PASSWORD=$password
# Away from UTC, so that a time zone conversion of the timestamps would show
# (a POSIX rule: needs no zone database).
TZ='<+0930>-9:30' "$test_binary" "$@"
