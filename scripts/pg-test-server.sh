# Sourced by test.sh: starts a throwaway PostgreSQL cluster in a temporary folder on a loopback port
# and exports what the database suites need. pg_test_server_stop (run from the EXIT trap) removes it.
PGBIN=$(pg_config --bindir 2>/dev/null || ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
if [[ ! -x "$PGBIN/initdb" ]]; then
  PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
fi
PG_TEST_PORT=${PG_TEST_PORT:-$((55000 + RANDOM % 2000))}
PG_TEST_ROOT=$(mktemp -d -t lendora-pg.XXXXXX)

pg_as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pg_test_server_stop() {
  pg_as_owner "$PGBIN/pg_ctl" -D "$PG_TEST_ROOT/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$PG_TEST_ROOT"
}

if [[ $(id -u) -eq 0 ]]; then
  chown postgres:postgres "$PG_TEST_ROOT"
fi
pg_as_owner "$PGBIN/initdb" -D "$PG_TEST_ROOT/data" -U postgres -E UTF8 --locale=C.UTF-8 --auth=trust --no-sync \
  >"$PG_TEST_ROOT/initdb.log" 2>&1 || { cat "$PG_TEST_ROOT/initdb.log"; return 1; }
pg_as_owner "$PGBIN/pg_ctl" -D "$PG_TEST_ROOT/data" -l "$PG_TEST_ROOT/server.log" -w -t 60 \
  -o "-k $PG_TEST_ROOT -p $PG_TEST_PORT -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
  start >/dev/null || { cat "$PG_TEST_ROOT/server.log"; return 1; }
pg_as_owner "$PGBIN/createdb" -h "$PG_TEST_ROOT" -p "$PG_TEST_PORT" -U postgres library_test

export LENDORA_TEST_PG_HOST=127.0.0.1
export LENDORA_TEST_PG_PORT=$PG_TEST_PORT
export LENDORA_TEST_PG_USER=postgres
export LENDORA_TEST_PG_DATABASE=library_test
