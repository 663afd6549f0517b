#!/bin/bash
# The on-demand example against a throwaway server (tests/pg/pg_server.sh)
# filled by fill.sql at a small size; the example's own engine.ini, with
# libpq's environment saying where the server is.
#
# usage: example_test.sh ONDEMAND_EXAMPLE_TEST [gtest arguments...]
set -euo pipefail
test_binary=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/pg/pg_server.sh"
pg_server_start
pg_psql -d postgres -c "CREATE DATABASE bigshop"
pg_psql -d bigshop -v parts=40 -v orders=3000 -v items=60000 -f "$here/fill.sql"
export PGHOST=$pg_dir PGPORT=$pg_port PGUSER=$pg_superuser
export QUADRIX_ENGINE_CONFIG=$here/engine.ini
"$test_binary" "$@"
