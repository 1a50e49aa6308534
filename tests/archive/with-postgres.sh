#!/usr/bin/env bash
# with-postgres.sh COMMAND...: starts a throwaway PostgreSQL cluster in a temporary folder
# (as the unprivileged user nobody when run as root, on a Unix socket and a free local port), runs
# COMMAND with QUORIX_TEST_PG_URL naming its database, then stops and removes the cluster.
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
dir=$(mktemp -d /tmp/quorix-pg.XXXXXX)
chmod 755 "$dir"
as_user=()
if [ "$(id -u)" = 0 ]; then
    user=nobody
    chown nobody:nogroup "$dir"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    user=$(id -un)
fi
stop() {
    "${as_user[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap stop EXIT
"${as_user[@]}" "$bindir/initdb" -D "$dir/data" -U "$user" --auth=trust -E UTF8 \
    --locale=C.UTF-8 >"$dir/initdb.log"
# One role signs in with a password (the password tests); every other one is trusted.
sed -i '1i local all quorix_secret scram-sha-256' "$dir/data/pg_hba.conf"
# Besides its socket the cluster listens on a free port of 127.0.0.1 (without TLS: the tests
# see that sslmode=require is refused); every client finds the port through PGPORT.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export PGPORT=$port
"${as_user[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-k $dir -c listen_addresses=127.0.0.1 -p $port" start >/dev/null
"$bindir/createdb" -h "$dir" -U "$user" quorix
# Roles for the privilege and password tests: a reader, a writer that may not create tables,
# and a user with a password (the tests grant what each may do).
password="Quartz-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
"$bindir/psql" -q -h "$dir" -U "$user" -d quorix -v ON_ERROR_STOP=1 <<SQL
CREATE ROLE quorix_reader LOGIN;
CREATE ROLE quorix_writer LOGIN;
CREATE ROLE quorix_secret LOGIN PASSWORD '$password';
GRANT CREATE ON SCHEMA public TO quorix_secret;
SQL
export QUORIX_TEST_PG_URL="postgresql://$user@/quorix?host=$dir"
export QUORIX_TEST_PG_PASSWORD="$password"
export QUORIX_TEST_PG_SOCKET="$dir"
export QUORIX_TEST_PG_TCP_URL="postgresql://$user@127.0.0.1/quorix"
# Commands the tests use to take the server away and bring it back.
printf -v pg_ctl_cmd '%q ' "${as_user[@]}" "$bindir/pg_ctl" -D "$dir/data"
export QUORIX_TEST_PG_STOP="$pg_ctl_cmd -m fast -w stop"
export QUORIX_TEST_PG_START="$pg_ctl_cmd -l $dir/server.log -w -o \"-k $dir -c listen_addresses=127.0.0.1 -p $port\" start"
"$@"
