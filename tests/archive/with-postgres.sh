#!/usr/bin/env bash
# with-postgres.sh COMMAND...: starts a throwaway PostgreSQL cluster in a temporary folder
# (as the unprivileged user nobody when run as root, listening on a Unix socket only), runs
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
"${as_user[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-k $dir -c listen_addresses=''" start >/dev/null
"$bindir/createdb" -h "$dir" -U "$user" quorix
export QUORIX_TEST_PG_URL="postgresql://$user@/quorix?host=$dir"
# Commands the tests use to take the server away and bring it back.
printf -v pg_ctl_cmd '%q ' "${as_user[@]}" "$bindir/pg_ctl" -D "$dir/data"
export QUORIX_TEST_PG_STOP="$pg_ctl_cmd -m fast -w stop"
export QUORIX_TEST_PG_START="$pg_ctl_cmd -l $dir/server.log -w -o \"-k $dir -c listen_addresses=''\" start"
"$@"
