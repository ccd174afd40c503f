#!/usr/bin/env bash
# A PostgreSQL primary and its synchronous streaming standby on loopback, for the tests of a
# failover. The standby is made as the deployment guide tells an admin: pg_basebackup -R.
#   pgpair.sh start DIR     prints "PRIMARY_PORT STANDBY_PORT" once the standby is in sync
#   pgpair.sh kill DIR      the primary's machine dies: its processes get SIGKILL
#   pgpair.sh promote DIR   the standby becomes the primary
#   pgpair.sh stop DIR      both gone, DIR removed
set -euo pipefail
PG_BIN=/usr/lib/postgresql/15/bin
cmd=$1
dir=$2
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
pg_start() { # DATA PORT [OPTIONS]
    as_pg "$PG_BIN/pg_ctl" -D "$dir/$1" -l "$dir/$1.log" -w -t 60 start \
        -o "-p $2 -k $dir -c listen_addresses=127.0.0.1 -c fsync=off ${3:-}" >/dev/null
}

case "$cmd" in
start)
    mkdir -p "$dir"
    chmod 755 "$dir"
    [ "$(id -u)" = 0 ] && chown postgres "$dir"
    as_pg "$PG_BIN/initdb" -D "$dir/primary" -U postgres --auth=trust -E UTF8 \
        --locale=C.UTF-8 -N >"$dir/initdb.log" 2>&1
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        primary=$((20000 + RANDOM % 30000))
        # Only the primary waits for a standby: the promoted one then serves alone.
        pg_start primary "$primary" "-c synchronous_standby_names='*'" && break
        primary=""
    done
    [ -n "$primary" ] || { cat "$dir/primary.log" >&2; exit 1; }
    as_pg "$PG_BIN/pg_basebackup" -h 127.0.0.1 -p "$primary" -U postgres -D "$dir/standby" \
        -R -X stream >/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        standby=$((20000 + RANDOM % 30000))
        pg_start standby "$standby" && break
        standby=""
    done
    [ -n "$standby" ] || { cat "$dir/standby.log" >&2; exit 1; }
    for _ in $(seq 1 100); do
        sync=$("$PG_BIN/psql" -h 127.0.0.1 -p "$primary" -U postgres -d postgres -Atc \
            "select count(*) from pg_stat_replication where sync_state = 'sync'")
        [ "$sync" = 1 ] && { echo "$primary $standby"; exit 0; }
        sleep 0.1
    done
    echo "the standby did not come into sync" >&2
    exit 1
    ;;
kill)
    pm=$(head -n 1 "$dir/primary/postmaster.pid")
    kill -KILL "$pm" $(pgrep -P "$pm") 2>/dev/null || true
    ;;
promote)
    as_pg "$PG_BIN/pg_ctl" -D "$dir/standby" -w promote >/dev/null
    ;;
stop)
    for data in primary standby; do
        [ -f "$dir/$data/postmaster.pid" ] &&
            as_pg "$PG_BIN/pg_ctl" -D "$dir/$data" -m immediate stop >/dev/null 2>&1 || true
    done
    rm -rf "$dir"
    ;;
*)
    echo "usage: pgpair.sh start|kill|promote|stop DIR" >&2
    exit 2
    ;;
esac
