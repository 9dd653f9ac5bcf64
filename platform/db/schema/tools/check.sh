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
    # Its later steps, in order. A column's check replaced (ALTER TABLE t ALTER
    # COLUMN c CHECK (...)) is the session layer's own statement: done here on
    # the table's definition, one column per line as the schema files write them.
    for step in $(ls "$here/migrations" | grep "^[0-9]*_$s\.sql$" | sort -n); do
        python3 - "$tmp/$s.db" "$here/migrations/$step" <<'PY'
import re, sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
for stmt in open(sys.argv[2], encoding="utf-8").read().split(";\n"):
    body = "\n".join(l for l in stmt.splitlines() if not l.strip().startswith("--")).strip()
    m = re.match(r"ALTER TABLE (\w+) ALTER COLUMN (\w+) CHECK \((.*)\)$", body, re.S)
    if not m:
        if body:
            db.execute(body)
        continue
    table, column, expr = m.groups()
    name, sql = db.execute("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?)",
                           (table,)).fetchone()
    line = re.compile(r"^(\s*%s\s.*?)(\s*CHECK\s*\(.*\))?(,?)$" % column, re.M | re.I)
    sql, n = line.subn(lambda g: "%s CHECK (%s)%s" % (g.group(1).rstrip(), expr, g.group(3)), sql, count=1)
    assert n == 1, (table, column)
    assert db.execute("SELECT count(*) FROM %s WHERE NOT (%s)" % (name, expr)).fetchone()[0] == 0
    version = db.execute("PRAGMA schema_version").fetchone()[0]
    db.execute("PRAGMA writable_schema = ON")
    db.execute("UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = ?", (sql, name))
    db.execute("PRAGMA schema_version = %d" % (version + 1))
    db.execute("PRAGMA writable_schema = OFF")
PY
    done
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
