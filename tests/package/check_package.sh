#!/usr/bin/env bash
# Builds the .deb from the build folder and checks what it carries.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
arch=$(dpkg --print-architecture)
deb=$(ls "$work"/out/kuvra_*_"$arch".deb)
list=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail=0
for f in ./usr/bin/kuvra-host ./usr/lib/kuvra/kuvra-host ./usr/lib/kuvra/libkuvrabanco.so \
         ./usr/lib/kuvra/libkdb.so ./usr/lib/kuvra/libkdata.so ./usr/lib/kuvra/libkui.so \
         ./usr/share/applications/kuvra.desktop ./usr/share/icons/hicolor/scalable/apps/kuvra.svg \
         ./usr/share/man/man1/kuvra-host.1.gz ./usr/share/doc/kuvra/copyright ./usr/share/doc/kuvra/changelog.gz \
         ./usr/share/doc/kuvra/guia/README.md ./usr/share/doc/kuvra/img/custodia_retorno.png \
         ./usr/share/doc/kuvra/exemplos/retorno_custodia_bradesco.ret; do
  grep -qx -- "$f" <<<"$list" || { echo "missing in package: $f"; fail=1; }
done
# nothing of the tests, benchmarks or build tree
if grep -E '_tests?(/|$)|bench_|fuzz|CMakeFiles' <<<"$list"; then echo "test or build files in package"; fail=1; fi
# the control fields the installer reads
info=$(dpkg-deb -f "$deb" Package Depends Architecture)
for d in "Package: kuvra" "Architecture: $arch" libqt6widgets6 libsqlite3-0 libpq5 libzint2.11 fonts-liberation2; do
  grep -q -- "$d" <<<"$info" || { echo "control lacks: $d"; fail=1; }
done
# the desktop entry: in the menu as Kuvra, finance category
dpkg-deb -x "$deb" "$work/root"
grep -qx 'Name=Kuvra' "$work/root/usr/share/applications/kuvra.desktop" || { echo "desktop entry: no Name=Kuvra"; fail=1; }
grep -q '^Categories=.*Finance' "$work/root/usr/share/applications/kuvra.desktop" || { echo "desktop entry: not in Finance"; fail=1; }
# the program inside the package starts, finds its plug-in and tells every command
help=$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/kuvra-host" --help)
for c in init sql remessa retorno boleto extrato --db --language --company --user; do
  grep -q -- "$c" <<<"$help" || { echo "--help does not mention $c"; fail=1; }
done
man=$(zcat "$work/root/usr/share/man/man1/kuvra-host.1.gz")
for c in init sql remessa retorno boleto extrato reenviar; do
  grep -q -- "$c" <<<"$man" || { echo "man page does not mention $c"; fail=1; }
done
export KUVRA_ROLE_PASSWORD_FILE="$work/role-password"
QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/kuvra-host" --db "$work/db" init --demo >/dev/null
n=$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/kuvra-host" --db "$work/db" sql "SELECT COUNT(*) N FROM KUVRA_FIN.BANCO" 2>/dev/null | tail -1)
[ "$n" -gt 0 ] || { echo "the packaged program found no banks in a demo database"; fail=1; }
# the sample return file imports into the demo database
r=$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/kuvra-host" --db "$work/db" retorno --conta 2 \
      --arquivo "$work/root/usr/share/doc/kuvra/exemplos/retorno_custodia_bradesco.ret" 2>&1) || true
grep -q "Itens importados: 3" <<<"$r" || { echo "the sample return file did not import: $r"; fail=1; }
# Debian's own checks: no error and no warning
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" || { echo "lintian: the package has errors or warnings"; fail=1; }
fi
exit $fail
