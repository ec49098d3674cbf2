#!/usr/bin/env bash
# Checks the Debian package and the install rules: builds the package, unpacks it into a
# throw-away root, validates the launcher entry and the metainfo there, compares the package with
# `make install` under another prefix and DESTDIR, and starts the installed application under
# Xvfb (e2e/installed/). The window screenshot lands in <build>/screenshots/main.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
app_id=app.purlwick.desktop

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli apt-get; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/purlwick_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
(cd "$build" && timeout 600 cpack -G DEB >"$build/cpack.log" 2>&1) || { tail -n 30 "$build/cpack.log" >&2; exit 1; }
[[ -f "$deb" ]] || { echo "package: $deb was not made" >&2; exit 1; }

stage="$(mktemp -d /tmp/purlwick-package.XXXXXX)"
trap 'rm -rf "$stage"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

echo "== package fields"
dpkg-deb -f "$deb" Package Version Architecture Depends
[[ "$(dpkg-deb -f "$deb" Package)" == purlwick ]] || fail "package name"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "package version"
depends="$(dpkg-deb -f "$deb" Depends)"
# From dpkg-shlibdeps (the executable and our library) and the emoji font.
for dep in fonts-noto-color-emoji libwebkit2gtk-4.1-0 libgtk-3-0 libpoppler-glib8 libc6; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
# Every dependency can be met from the system's package lists.
apt-get install --simulate --no-install-recommends -qq "$deb" >"$stage/apt.log" 2>&1 || { cat "$stage/apt.log" >&2; fail "apt cannot install $deb"; }

echo "== package contents"
dpkg-deb -x "$deb" "$stage/root"
expected=(
  usr/bin/purlwick
  usr/lib/purlwick/libpdfium.so
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  usr/share/doc/purlwick/copyright
)
for n in 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${n}x${n}/apps/$app_id.png"); done
for f in "${expected[@]}"; do [[ -f "$stage/root/$f" ]] || fail "missing $f"; done
for n in 32 48 64 128 256; do
  size="$(identify -format '%wx%h' "$stage/root/usr/share/icons/hicolor/${n}x${n}/apps/$app_id.png")"
  [[ "$size" == "${n}x${n}" ]] || fail "the ${n}x${n} icon is $size"
done
# Installed programs carry no debugging sections.
file "$stage/root/usr/bin/purlwick" "$stage/root/usr/lib/purlwick/libpdfium.so" | grep -q "not stripped" && fail "not stripped"

echo "== validators"
desktop-file-validate "$stage/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$stage/root/usr/share/metainfo/$app_id.metainfo.xml"

echo "== make install with PREFIX and DESTDIR"
DESTDIR="$stage/destdir" cmake --install "$build" --prefix /opt/purlwick --strip >/dev/null
(cd "$stage/root/usr" && find . -type f | sort) >"$stage/deb.list"
(cd "$stage/destdir/opt/purlwick" && find . -type f | sort) >"$stage/install.list"
diff -u "$stage/deb.list" "$stage/install.list" || fail "make install and the package install different files"

echo "== installed application"
# The test build is the same program and allows automation; beside the installed executable it
# finds the library exactly as that one does.
cp "$build/purlwick-e2e" "$stage/root/usr/bin/purlwick-e2e"
PURLWICK_INSTALLED_ROOT="$stage/root" PURLWICK_E2E_SHOTS="$build/screenshots" BUILD_DIR="$stage/root/usr/bin" \
  E2E_TESTS="installed/" bash "$root/e2e/run.sh"
echo "package: $deb"
