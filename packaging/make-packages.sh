#!/usr/bin/env bash
# packaging/make-packages.sh BUILD_DIR OUT_DIR
# Lays out a Release build of Vantor as a Debian package and as a tarball for
# a home folder, and checks the package with lintian. The version is the
# project's, as CMake read it from the top CMakeLists.txt.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$(realpath "$1")"
out="$(realpath -m "$2")"

# Where the build put each product, and the product's identity, as CMake
# wrote them down from the top CMakeLists.txt.
[ -f "$build/products.sh" ] || { echo "no $build/products.sh: configure and build first" >&2; exit 1; }
# shellcheck source=/dev/null
. "$build/products.sh"
# shellcheck disable=SC2153 # assigned by products.sh
version="$VERSION"
# shellcheck disable=SC2153 # assigned by products.sh
vst3="$VST3_BUNDLE" lv2="$LV2_BUNDLE" clap="$CLAP_BUNDLE" standalone="$STANDALONE" render="$RENDER"
for f in "$vst3" "$lv2" "$clap" "$standalone" "$render"; do
    [ -e "$f" ] || { echo "missing from the build: $f" >&2; exit 1; }
done

# The same tree gives the same archives: times are the last commit's.
SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)"
export SOURCE_DATE_EPOCH
work="$build/packaging"
rm -rf "$work"
mkdir -p "$work" "$out"

# place ROOT BIN VST3 LV2 CLAP: the five products, stripped, in one layout.
place() {
    local top="$1"
    mkdir -p "$top/$2" "$top/$3" "$top/$4" "$top/$5"
    cp -r "$vst3" "$top/$3/"
    cp -r "$lv2" "$top/$4/"
    cp "$clap" "$top/$5/"
    install -m 0755 "$render" "$top/$2/vantor-render"
    install -m 0755 "$standalone" "$top/$2/vantor-standalone"
    find "$top" -type f \( -name '*.so' -o -perm -u+x \) -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
    find "$top" -type f \( -name '*.so' -o -name '*.clap' \) -exec chmod 0644 {} +
    find "$top" -type d -exec chmod 0755 {} +
}

# ---- The Debian package -------------------------------------------------------
deb="$work/deb"
place "$deb" usr/bin usr/lib/vst3 usr/lib/lv2 usr/lib/clap
doc="$deb/usr/share/doc/vantor"
mkdir -p "$doc" "$deb/usr/share/man/man1" "$deb/usr/share/applications" "$deb/usr/share/icons/hicolor/256x256/apps"

# The man page is the renderer's own --help.
help2man --no-info --no-discard-stderr --name "double mono audio files with the Vantor plug-in" \
    --version-string "$version" "$render" | gzip -9n >"$deb/usr/share/man/man1/vantor-render.1.gz"
gzip -9n <"$here/vantor-standalone.1" >"$deb/usr/share/man/man1/vantor-standalone.1.gz"
install -m 0644 "$here/vantor-standalone.desktop" "$deb/usr/share/applications/"
# The icon is the two rings of the product's artwork.
convert "$root/resources/background.png" -crop 150x150+84+1213 +repage -resize 256x256 -strip \
    "$deb/usr/share/icons/hicolor/256x256/apps/vantor-standalone.png"

# The fonts' licence is quoted whole, as the copyright format wants it.
{
    sed -e "s|@CONTACT@|$CONTACT|" -e "s|@HOMEPAGE@|$HOMEPAGE|" -e "s|@MAKER@|$MAKER|" "$here/copyright.in"
    sed -e 's/^[[:space:]]*$/./' -e 's/^/ /' "$root/resources/OFL.txt"
} >"$doc/copyright"
# The package's changelog is the source's NEWS, release by release, each
# signed on the day its heading gives.
awk -v contact="$CONTACT" '
    function sign() { if (release != "") { cmd = "date -R -u -d " day; cmd | getline stamp; close(cmd); printf "\n -- %s  %s\n", contact, stamp } }
    /^[0-9]+\.[0-9]+\.[0-9]+ \([0-9-]+\)$/ { sign(); if (release != "") print ""; release = $1; day = substr($2, 2, 10); printf "vantor (%s) unstable; urgency=medium\n", release; blank = 0; next }
    release == "" { next }
    /^$/ { blank = 1; next }
    { if (blank) print ""; blank = 0; print }
    END { sign() }' "$root/NEWS" >"$work/changelog"
grep -q "^vantor ($version)" "$work/changelog" || { echo "NEWS has no entry for $version" >&2; exit 1; }
gzip -9n <"$work/changelog" >"$doc/changelog.gz"
find "$deb/usr/share" -type f -exec chmod 0644 {} +
find "$deb" -type d -exec chmod 0755 {} +

# Dependencies as the binaries need them, from the libraries' own records.
mkdir -p "$work/shlibs/debian"
printf 'Source: vantor\n\nPackage: vantor\nArchitecture: amd64\n' >"$work/shlibs/debian/control"
depends="$(cd "$work/shlibs" && dpkg-shlibdeps -O --ignore-missing-info \
    "$deb/usr/bin/vantor-render" "$deb/usr/bin/vantor-standalone" \
    "$deb/usr/lib/vst3/Vantor.vst3/Contents/x86_64-linux/Vantor.so" \
    "$deb/usr/lib/lv2/Vantor.lv2/Vantor.so" "$deb/usr/lib/lv2/Vantor.lv2/VantorUI.so" "$deb/usr/lib/clap/Vantor.clap" 2>"$work/shlibdeps.log" |
    sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { cat "$work/shlibdeps.log" >&2; echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$deb/DEBIAN"
size="$(du -sk --apparent-size "$deb/usr" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" -e "s|@CONTACT@|$CONTACT|" -e "s|@HOMEPAGE@|$HOMEPAGE|" \
    "$here/control.in" >"$deb/DEBIAN/control"
(cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$deb/DEBIAN/control" "$deb/DEBIAN/md5sums"
package="$out/vantor_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$package" >/dev/null
echo "==> $package"

# ---- The tarball ----------------------------------------------------------------
name="vantor-$version-linux-x86_64"
home="$work/tar/$name"
place "$home" .local/bin .vst3 .lv2 .clap
# The libraries are the package's dependencies, without their versions.
LIBRARIES="$(sed -E 's/ \([^)]*\)//g' <<<"$depends" | fold -s -w 72 | sed -e 's/^/  /' -e 's/ *$//')" VERSION="$version" \
    awk '{ gsub(/@VERSION@/, ENVIRON["VERSION"]) } /^@LIBRARIES@$/ { print ENVIRON["LIBRARIES"]; next } { print }' \
    "$here/INSTALL.in" >"$home/INSTALL"
cp "$doc/copyright" "$home/COPYRIGHT"
tarball="$out/$name.tar.gz"
tar -C "$work/tar" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" | gzip -9n >"$tarball"
echo "==> $tarball"

# ---- lintian ----------------------------------------------------------------------
# Errors fail the package; any other tag is shown for a person to weigh.
lintian --tag-display-limit 0 --info --pedantic "$package" | tee "$work/lintian.log" || true
if grep -q '^E:' "$work/lintian.log"; then
    echo "==> lintian found errors" >&2
    exit 1
fi
echo "==> lintian: no errors"
