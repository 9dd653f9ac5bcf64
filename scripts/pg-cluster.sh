#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests and the benchmarks: superuser
# kuvra without password (trust), reached only through a Unix socket in DIR,
# with the safety of a real server turned off for speed (fsync, synchronous commit).
#
#   scripts/pg-cluster.sh start DIR   creates and starts it; prints the libpq URI
#                                     of its maintenance database on stdout
#   scripts/pg-cluster.sh uri DIR     prints that URI again (the cluster must be up)
#   scripts/pg-cluster.sh stop DIR    stops it and removes DIR
#
# DIR must be new or empty. Run as root, the server runs as user nobody (the
# server refuses root) and DIR is handed to that user.
set -euo pipefail

MARK=kuvra-pg-cluster     # left in DIR so that stop removes nothing else
RUN_AS=nobody

die() { echo "pg-cluster: $*" >&2; exit 1; }

usage() { die "usage: $0 start|stop|uri DIR"; }

[ $# -eq 2 ] || usage
cmd=$1
[ -n "$2" ] || usage
dir=$(realpath -m -- "$2")

# The folder goes unquoted into the server's settings and the URI.
[[ $dir =~ ^[A-Za-z0-9._/-]+$ ]] || die "the folder '$2' may only hold letters, digits, '.', '_', '-' and '/'"
# The socket's path (DIR/.s.PGSQL.5432) must fit in a Unix socket address.
[ ${#dir} -le 90 ] || die "the path '$dir' is too long for a Unix socket (90 characters at most)"

uri="postgresql:///postgres?host=$dir&user=kuvra"

bindir() {
    local b
    if command -v pg_config >/dev/null 2>&1; then
        b=$(pg_config --bindir 2>/dev/null || true)
        if [ -n "$b" ] && [ -x "$b/initdb" ] && [ -x "$b/pg_ctl" ]; then echo "$b"; return; fi
    fi
    for b in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5 -V -r); do
        if [ -x "$b/initdb" ] && [ -x "$b/pg_ctl" ]; then echo "$b"; return; fi
    done
    die "no PostgreSQL server found (neither by pg_config --bindir nor in /usr/lib/postgresql/*/bin); install the package postgresql (bash scripts/setup.sh)"
}

# Runs a server program as the user that owns the cluster, from a folder that
# user can read.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        (cd / && runuser -u "$RUN_AS" -- "$@")
    else
        (cd / && "$@")
    fi
}

is_cluster() { [ -f "$dir/$MARK" ]; }

running() { [ -f "$dir/data/postmaster.pid" ] && as_owner "$BIN/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; }

log_tail() {
    if [ -f "$1" ]; then
        echo "pg-cluster: last lines of $1:" >&2
        tail -n 20 "$1" >&2
    fi
}

start() {
    if [ -e "$dir" ]; then
        [ -d "$dir" ] || die "'$dir' exists and is not a folder"
        if is_cluster && running; then
            die "a server is already running in $dir ($uri); stop it with: $0 stop $dir"
        fi
        [ -z "$(ls -A "$dir")" ] || die "the folder $dir is not empty; give a new or empty folder"
    fi
    local made=0
    [ -e "$dir" ] || made=1
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown "$RUN_AS" "$dir"
        if ! runuser -u "$RUN_AS" -- test -w "$dir"; then
            [ $made -eq 0 ] || rmdir -- "$dir"
            die "user $RUN_AS cannot reach $dir (a folder above it is closed to that user); use a folder under /tmp"
        fi
    fi
    : >"$dir/$MARK"

    if ! as_owner "$BIN/initdb" -D "$dir/data" -U kuvra --auth=trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1; then
        log_tail "$dir/initdb.log"
        die "initdb failed in $dir/data (remove it with: $0 stop $dir)"
    fi
    # Settings of a throw-away test cluster: no TCP, a socket in DIR only, no
    # waiting for the disk, room for parallel test binaries.
    cat >>"$dir/data/postgresql.conf" <<EOF

# pg-cluster.sh: throw-away test cluster
listen_addresses = ''
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
EOF
    # -w: pg_ctl returns once the server accepts connections (or has failed).
    if ! as_owner "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >"$dir/pg_ctl.log" 2>&1; then
        log_tail "$dir/server.log"
        as_owner "$BIN/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
        die "the server did not start in $dir (remove it with: $0 stop $dir)"
    fi
    local i
    for ((i = 0; i < 100; i++)); do
        if "$BIN/pg_isready" -q -h "$dir" -U kuvra -d postgres; then
            echo "$uri"
            return
        fi
        sleep 0.1
    done
    log_tail "$dir/server.log"
    die "the server in $dir does not accept connections (stop and remove it with: $0 stop $dir)"
}

stop() {
    if [ ! -e "$dir" ]; then
        echo "pg-cluster: $dir does not exist; nothing to stop" >&2
        return
    fi
    is_cluster || die "$dir is not a cluster made by this script; nothing stopped or removed"
    if [ -f "$dir/data/postmaster.pid" ]; then
        if ! as_owner "$BIN/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 && running; then
            die "could not stop the server in $dir; the folder stays"
        fi
    fi
    rm -rf -- "$dir"
}

case $cmd in
start) BIN=$(bindir); start ;;
stop) BIN=$(bindir); stop ;;
uri)
    BIN=$(bindir)
    is_cluster || die "$dir is not a cluster made by this script"
    running || die "the server in $dir is not running"
    echo "$uri"
    ;;
*) usage ;;
esac
