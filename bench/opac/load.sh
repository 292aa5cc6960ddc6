#!/usr/bin/env bash
# Load benchmark of the readers' web catalogue (lendora-opac): wrk with CLIENTS concurrent readers
# searching a BOOKS-book, LOANS-loan library while a desk lends and returns in a loop, on the
# embedded file and on a throwaway PostgreSQL server. Prints requests/s and p50/p99 latency per run,
# the same against the server's stylesheet (the peer: the HTTP path without the database) and the
# desk's refusals and "database is locked" errors. Everything runs under nice.
#   BOOKS=100000 LOANS=5000000 CLIENTS=50 DURATION=20s bench/opac/load.sh [sqlite|postgres]...
set -euo pipefail
cd "$(dirname "$0")/../.."
BOOKS=${BOOKS:-100000}
LOANS=${LOANS:-5000000}
READERS=${READERS:-5000}
CLIENTS=${CLIENTS:-50}
DURATION=${DURATION:-20s}
ENGINES=("$@")
((${#ENGINES[@]})) || ENGINES=(sqlite postgres)
build=build-opacbench
N="nice -n 19"

$N cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
# LENDORACTL names a lendoractl built elsewhere (the desk and the generator); otherwise it is built here.
if [[ -n "${LENDORACTL:-}" ]]; then
  $N cmake --build $build -j2 --target lendora-opac >/dev/null
  ctl=$LENDORACTL
else
  $N cmake --build $build -j2 --target lendora-opac lendoractl >/dev/null
  ctl=$PWD/$build/bin/lendoractl
fi
opac=$PWD/$build/bin/lendora-opac

work=$(mktemp -d -t lendora-opac-bench.XXXXXX)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  declare -F pg_test_server_stop >/dev/null && pg_test_server_stop
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home # the settings file of the server runs, nobody else's
mkdir -p "$HOME/.config/Lendora"
pw=bench-$RANDOM$RANDOM

# Search words taken from the generated titles, authors and class numbers, one request each in turn.
write_wrk_script() {
  python3 - "$@" >"$work/search.lua" <<'PY'
import sys
words = [w for w in sys.argv[1:] if w]
print("local paths = {")
for w in words:
    from urllib.parse import quote
    print('  "/search?q=%s",' % quote(w))
print("}")
print("local i = 0")
print("request = function()")
print("  i = i % #paths + 1")
print("  return wrk.format('GET', paths[i])")
print("end")
PY
}

run_wrk() { # url [script]
  local out
  if [[ -n "${2:-}" ]]; then
    out=$($N wrk -t4 -c"$CLIENTS" -d"$DURATION" --latency -s "$2" "$1")
  else
    out=$($N wrk -t4 -c"$CLIENTS" -d"$DURATION" --latency "$1")
  fi
  echo "$out" >>"$work/wrk.log"
  local rps p50 p99 errors
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1=="50%" {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/ {printf "%s ", $0}' <<<"$out")
  echo "$rps|$p50|$p99|${errors:-none}"
}

for engine in "${ENGINES[@]}"; do
  if [[ $engine == postgres ]]; then
    source scripts/pg-test-server.sh
    printf '[System]\nissqlserver=True\nServer=%s:%s\nServerData=%s\nServerUser=%s\n' \
      "$LENDORA_TEST_PG_HOST" "$LENDORA_TEST_PG_PORT" "$LENDORA_TEST_PG_DATABASE" "$LENDORA_TEST_PG_USER" \
      >"$HOME/.config/Lendora/Lendora.ini"
    target=(--server)
    query() { psql -qAt -h "$LENDORA_TEST_PG_HOST" -p "$LENDORA_TEST_PG_PORT" -U "$LENDORA_TEST_PG_USER" "$LENDORA_TEST_PG_DATABASE" -c "$1"; }
  else
    target=(--db "$work/library.dat")
    query() { python3 -c 'import sqlite3,sys; [print("|".join(map(str,r))) for r in sqlite3.connect(sys.argv[1]).execute(sys.argv[2])]' "$work/library.dat" "$1"; }
  fi
  $N "$ctl" init "${target[@]}" --admin-password-fd 3 3<<<"$pw" >/dev/null
  echo "== $engine: generating $BOOKS books, $READERS readers, $LOANS loans" >&2
  gen=$($N "$ctl" gen "${target[@]}" --operator 001 --password-fd 3 --books "$BOOKS" --readers "$READERS" \
    --loans "$LOANS" 3<<<"$pw" 2>/dev/null)
  echo "$gen" >&2

  mapfile -t words < <(query "SELECT substr(书籍名称,1,2) FROM 书籍资料 WHERE ID % 997 = 0 LIMIT 20;
                              SELECT substr(作者信息,1,2) FROM 书籍资料 WHERE ID % 991 = 0 LIMIT 10;" 2>/dev/null ||
                       query "SELECT substr(书籍名称,1,2) FROM 书籍资料 LIMIT 20")
  write_wrk_script "${words[@]}"
  reader=$(query "SELECT 读者编号 FROM 读者资料 r WHERE 读者状态='正常' AND NOT EXISTS (SELECT 1 FROM 书籍借阅记录 l WHERE l.读者编号=r.读者编号 AND l.是否归还='未归还') LIMIT 1")
  mapfile -t items < <(query "SELECT 书籍编号 FROM 书籍资料 WHERE 馆内剩余 > 0 LIMIT 200")

  $N "$opac" "${target[@]}" --listen 127.0.0.1:0 >"$work/opac.log" 2>&1 &
  server_pid=$!
  # The server reads its search index before it listens: up to a few minutes on a big catalogue under nice.
  for _ in $(seq 3000); do grep -q 'serving' "$work/opac.log" && break; sleep 0.1; done
  url=$(grep -o 'http://[^ ]*' "$work/opac.log" | head -1)
  url=${url%/}

  # The desk: lend one book to the reader and take it back, again and again, while wrk runs.
  : >"$work/desk.log"
  (
    i=0
    while :; do
      item=${items[$((i % ${#items[@]}))]}
      $N "$ctl" lend "$reader" "$item" "${target[@]}" --operator 001 --password-fd 3 --yes 3<<<"$pw" >>"$work/desk.log" 2>&1 || echo "lend failed" >>"$work/desk.log"
      $N "$ctl" return "$item" "${target[@]}" --operator 001 --password-fd 3 3<<<"$pw" >>"$work/desk.log" 2>&1 || echo "return failed" >>"$work/desk.log"
      echo "cycle" >>"$work/desk.log"
      i=$((i + 1))
    done
  ) &
  desk_pid=$!
  search=$(run_wrk "$url/" "$work/search.lua")
  kill "$desk_pid" 2>/dev/null || true
  wait "$desk_pid" 2>/dev/null || true
  static=$(run_wrk "$url/static/opac.css")
  cycles=$(grep -c '^cycle' "$work/desk.log" || true)
  failed=$(grep -c 'failed$' "$work/desk.log" || true)
  locked=$(grep -ci 'locked' "$work/desk.log" || true)
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  IFS='|' read -r s_rps s_p50 s_p99 s_err <<<"$search"
  IFS='|' read -r t_rps t_p50 t_p99 t_err <<<"$static"
  printf '%-8s | search  | %8s req/s | p50 %8s | p99 %8s | %s\n' "$engine" "$s_rps" "$s_p50" "$s_p99" "$s_err"
  printf '%-8s | static  | %8s req/s | p50 %8s | p99 %8s | %s\n' "$engine" "$t_rps" "$t_p50" "$t_p99" "$t_err"
  printf '%-8s | desk    | %s lend+return cycles, %s refused or failed, %s "database locked"\n' "$engine" "$cycles" "$failed" "$locked"
  if [[ $engine == postgres ]]; then
    pg_test_server_stop
    unset -f pg_test_server_stop
  fi
done
