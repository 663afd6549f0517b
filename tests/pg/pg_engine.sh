#!/bin/bash
# The engine's PostgreSQL test: a throwaway server (pg_server.sh), the
# sample loaded, the test run against it.
#
# usage: pg_engine.sh QUADRIX_SAMPLEDB PG_ENGINE_TEST [gtest arguments...]
set -euo pipefail

sampledb=$1
test_binary=$2
shift 2

here=$(cd "$(dirname "$0")" && pwd)
. "$here/pg_server.sh"
# One role that must give a password; everyone else is trusted on the socket.
PG_SERVER_HBA="local all locked scram-sha-256"
pg_server_start
tmp=$pg_dir port=$pg_port superuser=$pg_superuser bindir=$pg_bindir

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
