#!/bin/sh
# Loads the three schema files into fresh database files, attached under the
# names the session layer uses, then the demonstration data, with foreign keys
# enforced. Stops at the first error. Usage: tools/check.sh [--no-demo]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

demo=1
[ "${1:-}" = "--no-demo" ] && demo=0

# Each schema file runs on its own database file, so that its unqualified
# names land there; the demo then runs with all three attached.

for s in kuvra kuvra_fin kuvra_fis; do
    sqlite3 -bail "$tmp/$s.db" "PRAGMA foreign_keys = ON;" ".read $here/$s.sql" \
        "PRAGMA foreign_key_check;" >"$tmp/$s.out"
    if [ -s "$tmp/$s.out" ]; then
        echo "$s.sql: foreign key violations:"; cat "$tmp/$s.out"; exit 1
    fi
done

if [ "$demo" = 1 ]; then
    out=$(sqlite3 -bail ":memory:" \
        "PRAGMA foreign_keys = ON;" \
        "ATTACH DATABASE '$tmp/kuvra.db' AS KUVRA;" \
        "ATTACH DATABASE '$tmp/kuvra_fin.db' AS KUVRA_FIN;" \
        "ATTACH DATABASE '$tmp/kuvra_fis.db' AS KUVRA_FIS;" \
        "BEGIN;" ".read $here/demo.sql" "COMMIT;" \
        "PRAGMA KUVRA.foreign_key_check;" \
        "PRAGMA KUVRA_FIN.foreign_key_check;" \
        "PRAGMA KUVRA_FIS.foreign_key_check;")
    if [ -n "$out" ]; then
        echo "demo.sql: foreign key violations:"; echo "$out"; exit 1
    fi
fi

for s in kuvra kuvra_fin kuvra_fis; do
    printf '%-10s %s tables/views, %s rows in KDB_SEQUENCE\n' "$s" \
        "$(sqlite3 "$tmp/$s.db" "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table','view');")" \
        "$(sqlite3 "$tmp/$s.db" "SELECT COUNT(*) FROM KDB_SEQUENCE;")"
done
echo "OK"
