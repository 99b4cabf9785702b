#!/usr/bin/env bash
# A private Firebird server for the tests: its own port on 127.0.0.1, its own data folder (configuration,
# security database, lock files, log) and its own SYSDBA password. No service manager is needed: the server
# binary runs directly with FIREBIRD pointing at the private folder.
#
#   eval "$(scripts/firebird.sh start [DIR])"   starts one; prints the variables the tests read:
#       KB_FIREBIRD_DIR, KB_FIREBIRD_PORT, KB_FIREBIRD_DATA (where tests put their databases),
#       KB_TEST_FIREBIRD (firebird://127.0.0.1:PORT/),
#       KB_TEST_FIREBIRD_USER, KB_TEST_FIREBIRD_PASSWORD
#   scripts/firebird.sh stop DIR                stops it and removes the folder
set -euo pipefail

fb_root=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$fb_root" ] || fb_root=$(dirname "$(find /usr/lib -name firebird.msg -path '*firebird*' 2>/dev/null | head -n1)")
server=/usr/sbin/firebird
# the guard starts the server and starts it again should it ever stop unasked
guard=/usr/sbin/fbguard
isql=$(command -v isql-fb || command -v isql || true)

die() { echo "firebird.sh: $*" >&2; exit 1; }

start() {
    # the guard tells its parent when the server is up (SIGUSR1): readiness is checked on the port instead
    trap "" USR1
    [ -x "$server" ] || die "no Firebird server ($server): run scripts/setup.sh"
    [ -n "$isql" ] || die "no isql-fb: run scripts/setup.sh"
    local dir=${1:-}
    if [ -z "$dir" ]; then dir=$(mktemp -d "${TMPDIR:-/tmp}/kb-firebird.XXXXXX"); fi
    # the tests' databases live in memory where the machine has a tmpfs: every commit of Firebird waits for
    # the disk otherwise
    mkdir -p "$dir"
    local data="$dir/data"
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        data=$(mktemp -d /dev/shm/kb-firebird-data.XXXXXX)
        echo "$data" > "$dir/data.link"
    fi
    mkdir -p "$dir/data" "$dir/lock" "$dir/tmp"
    chmod 700 "$dir"
    # everything the engine reads from its root, except the configuration, comes from the installation
    for f in firebird.msg intl plugins lib include fbintl.conf plugins.conf; do
        [ -e "$fb_root/$f" ] && ln -sfn "$(readlink -f "$fb_root/$f")" "$dir/$f"
    done
    [ -e "$dir/intl/fbintl.conf" ] || true
    local password
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
    # the security database: a fresh one, made from the installation's script
    rm -f "$dir/security3.fdb"
    cat > "$dir/databases.conf" <<EOF
security.db = $dir/security3.fdb
{
    RemoteAccess = false
}
EOF
    local port log=$dir/firebird.log tries=0
    while :; do
        port=$(( 20000 + RANDOM % 30000 ))
        ss -ltn 2>/dev/null | awk '{print $4}' | grep -q ":$port\$" && continue
        cat > "$dir/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
ServerMode = Super
DefaultDbCachePages = 2048
TempDirectories = $dir/tmp
UdfAccess = None
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
EOF
        if [ ! -e "$dir/security3.fdb" ]; then
            # embedded: no server is needed to make the security database and its SYSDBA
            FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock FIREBIRD_TMP=$dir/tmp ISC_USER=SYSDBA \
                "$isql" -q -b >"$dir/setup.log" 2>&1 <<EOF || { cat "$dir/setup.log" >&2; die "cannot make the security database"; }
create database '$dir/security3.fdb';
input '$(dirname "$(find /usr/share/firebird -name security.sql | head -n1)")/security.sql';
commit;
create or alter user SYSDBA password '$password' using plugin Srp;
commit;
EOF
        fi
        if [ -x "$guard" ]; then
            FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock FIREBIRD_TMP=$dir/tmp setsid "$guard" -forever >>"$log" 2>&1 </dev/null &
        else
            FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock FIREBIRD_TMP=$dir/tmp setsid "$server" >>"$log" 2>&1 </dev/null &
        fi
        echo $! > "$dir/server.pid"
        # ready once the port answers
        local ok=""
        for _ in $(seq 1 100); do
            if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then break; fi
            if ss -ltn 2>/dev/null | awk '{print $4}' | grep -q "^127.0.0.1:$port\$"; then ok=1; break; fi
            sleep 0.05
        done
        [ -n "$ok" ] && break
        kill "$(cat "$dir/server.pid")" 2>/dev/null || true
        tries=$((tries + 1))
        [ $tries -lt 5 ] || { cat "$log" >&2; die "the server did not start"; }
    done
    echo "$password" > "$dir/SYSDBA.password"
    chmod 600 "$dir/SYSDBA.password"
    # One attachment stays for the server's life with an ICU collation in use. Firebird 3 unloads ICU's
    # collation library when no database uses it and loads it again for the next one, while ICU's shared
    # cache still names the old copy: the server then fails on a later CREATE COLLATION. Kept in use, the
    # library is never unloaded.
    local where="127.0.0.1/$port:$dir/data/keeper.fdb"
    "$isql" -q -b >>"$dir/setup.log" 2>&1 <<EOF || { cat "$dir/setup.log" >&2; die "cannot make the keeper database"; }
create database '$where' user SYSDBA password '$password' default character set UTF8;
create collation UNICODE_LOCALE_CI for UTF8 from UNICODE case insensitive 'LOCALE=sk_SK';
commit;
create table KEEPER (NAME varchar(10) collate UNICODE_LOCALE_CI);
commit;
insert into KEEPER values ('Kľúč');
commit;
EOF
    ( echo "select count(*) from KEEPER where NAME = 'kľúč';"; echo "$BASHPID" > "$dir/keeper-wait.pid"; exec sleep 2147483647 ) |
        setsid "$isql" -q -user SYSDBA -password "$password" "$where" >/dev/null 2>&1 &
    echo $! > "$dir/keeper.pid"
    echo "export KB_FIREBIRD_DIR='$dir'"
    echo "export KB_FIREBIRD_PORT=$port"
    echo "export KB_FIREBIRD_DATA='$data'"
    echo "export KB_TEST_FIREBIRD='firebird://127.0.0.1:$port/'"
    echo "export KB_TEST_FIREBIRD_USER=SYSDBA"
    echo "export KB_TEST_FIREBIRD_PASSWORD='$password'"
}

stop() {
    local dir=${1:-${KB_FIREBIRD_DIR:-}}
    [ -n "$dir" ] && [ -d "$dir" ] || die "stop: no such folder: $dir"
    for f in keeper-wait.pid keeper.pid; do
        [ -f "$dir/$f" ] && kill "$(cat "$dir/$f")" 2>/dev/null || true
    done
    if [ -f "$dir/server.pid" ]; then
        local pid
        pid=$(cat "$dir/server.pid")
        if kill -0 "$pid" 2>/dev/null; then
            # the guard's server goes with it; one left behind is stopped by its own id
            local children
            children=$(pgrep -P "$pid" 2>/dev/null || true)
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
            kill -9 "$pid" 2>/dev/null || true
            for child in $children; do
                kill "$child" 2>/dev/null || true
                for _ in $(seq 1 100); do kill -0 "$child" 2>/dev/null || break; sleep 0.05; done
                kill -9 "$child" 2>/dev/null || true
            done
        fi
    fi
    [ -f "$dir/data.link" ] && rm -rf "$(cat "$dir/data.link")"
    rm -rf "$dir"
}

case "${1:-}" in
    start) start "${2:-}" ;;
    stop) stop "${2:-}" ;;
    *) echo "usage: $0 start [DIR] | stop DIR" >&2; exit 2 ;;
esac
