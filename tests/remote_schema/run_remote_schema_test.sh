#!/usr/bin/env bash
# Applies the shipped remote schema (supabase/migrations, in name order) to a throwaway PostgreSQL 15
# cluster on top of a shim of the remote service's own schemas, then checks per-user security, the
# push functions and the live-handoff channel policies as the service's request roles.
#
# The cluster lives in a temporary directory, listens only on a unix socket there, and is stopped and
# removed however the run ends. PostgreSQL refuses to run as root: under root (as in CI) the server
# runs as nobody.
#
# Usage: run_remote_schema_test.sh [MIGRATIONS-DIR]   (PG_BIN overrides /usr/lib/postgresql/15/bin)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
migrations=$(cd "${1:-$here/../../supabase/migrations}" && pwd)
pg_bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

for tool in initdb pg_ctl psql; do
    if [ ! -x "$pg_bin/$tool" ]; then
        echo "missing $pg_bin/$tool: install postgresql-15 (scripts/install-deps.sh)" >&2
        exit 1
    fi
done

# Under /tmp, not TMPDIR: the socket path must stay short and the server user must reach it.
work=$(mktemp -d /tmp/quelvane-remote-schema.XXXXXX)
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$work"
    as_server=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

cleanup() {
    local status=$?
    # A reader that stops early (`| head`) must not cut the clean-up short.
    trap '' PIPE
    if [ -f "$work/data/postmaster.pid" ]; then
        "${as_server[@]}" "$pg_bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    local log=""
    if [ "$status" -ne 0 ] && [ -f "$work/server.log" ]; then
        log=$(tail -n 20 "$work/server.log")
    fi
    rm -rf "$work"
    if [ -n "$log" ]; then
        { echo "--- server log (last lines)"; echo "$log"; } >&2 || true
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cd "$work"
"${as_server[@]}" "$pg_bin/initdb" -D "$work/data" -U postgres -A trust -E UTF8 --locale=C --no-sync \
    >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; exit 1; }
"${as_server[@]}" "$pg_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 30 \
    -o "-c listen_addresses='' -k $work -c fsync=off -c full_page_writes=off -c timezone=UTC" \
    start >/dev/null

sql() {
    "$pg_bin/psql" -X -q -h "$work" -U postgres -d postgres -v ON_ERROR_STOP=1 "$@"
}

echo "== the remote service's schemas (shim)"
sql -f "$here/service_shim.sql" >/dev/null

shopt -s nullglob
applied=0
for migration in "$migrations"/*.sql; do
    echo "== migration $(basename "$migration")"
    sql -1 -f "$migration" >/dev/null
    applied=$((applied + 1))
done
if [ "$applied" -eq 0 ]; then
    echo "no migrations in $migrations" >&2
    exit 1
fi

sql -f "$here/qa_helpers.sql" >/dev/null
sql -f "$here/isolation.sql" >/dev/null
sql -f "$here/live_handoff.sql" >/dev/null
sql -f "$here/push_semantics.sql" >/dev/null

echo "two pushes of a stored batch at once: the second waits for the first, so the events are replaced, not doubled"
push_three_events="select public.push_sessions('[{\"session\": {\"id\": \"batch-concurrent\",
    \"start_time\": \"2026-12-07T00:00:00Z\"}, \"events\": [{\"event_type\": \"charge\", \"time\": 0},
    {\"event_type\": \"tp\", \"time\": 90}, {\"event_type\": \"drop\", \"time\": 600}], \"phases\": []}]')"
sql -c "begin" -c "select qa.act_as('a')" -c "$push_three_events" -c "commit" >/dev/null
PGAPPNAME=first-push sql -c "begin" -c "select qa.act_as('a')" -c "$push_three_events" \
    -c "select pg_sleep(1)" -c "commit" >/dev/null &
first=$!
# The second push starts once the first has pushed and holds its transaction open.
for _ in $(seq 1 200); do
    holding=$(sql -At -c "select count(*) from pg_stat_activity
                          where application_name = 'first-push' and query = 'select pg_sleep(1)'")
    [ "$holding" = 1 ] && break
    sleep 0.05
done
[ "$holding" = 1 ] || { echo "the first push never got to its pause" >&2; exit 1; }
PGAPPNAME=second-push sql -c "begin" -c "select qa.act_as('a')" -c "$push_three_events" -c "commit" >/dev/null
wait "$first"
events=$(sql -At -c "select count(*) from public.roast_events where session_id = 'batch-concurrent'")
if [ "$events" != 3 ]; then
    echo "FAILED: two concurrent pushes left $events events, expected 3" >&2
    exit 1
fi

echo "remote schema: all checks passed"
