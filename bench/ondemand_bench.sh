#!/bin/bash
# The on-demand bench: a PostgreSQL cluster kept under build/ondemand-pg
# (tests/pg/pg_server.sh), the big shop filled by examples/ondemand/fill.sql
# at 1M and at 10M items (1,000 parts, 100,000 orders each), refilled only
# when fill.sql or the sizes change; then quadrix-ondemand-bench at both
# sizes. Exits 1 when a figure misses its goal or was not measured.
#
# usage: ondemand_bench.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
bench=$build/bench/quadrix-ondemand-bench
fill=$here/../examples/ondemand/fill.sql
. "$here/../tests/pg/pg_server.sh"
pg_server_start "$build/ondemand-pg"

fill_stamp=$(sha256sum "$fill" | cut -c1-16)
for size in 1m:1000000 10m:10000000; do
    name=bigshop${size%%:*}
    items=${size##*:}
    stamp="$fill_stamp parts=1000 orders=100000 items=$items"
    have=$(pg_psql -d postgres -At -c "SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = '$name'")
    if [ "$have" != "$stamp" ]; then
        echo "ondemand_bench: filling $name ($items items)..." >&2
        pg_psql -d postgres -c "DROP DATABASE IF EXISTS $name" -c "CREATE DATABASE $name"
        pg_psql -d "$name" -v parts=1000 -v orders=100000 -v items="$items" -f "$fill"
        pg_psql -d postgres -c "COMMENT ON DATABASE $name IS '$stamp'"
    fi
done

export PGHOST=$pg_dir PGPORT=$pg_port PGUSER=$pg_superuser
status=0
for name in bigshop1m bigshop10m; do
    "$bench" --database="$name" --memory-file="$build/ondemand-pg/$name.memory" || status=1
done
"$bench" --compare-memory="$build/ondemand-pg/bigshop1m.memory,$build/ondemand-pg/bigshop10m.memory" || status=1
exit $status
