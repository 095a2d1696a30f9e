#!/usr/bin/env bash
# Builds the Debian package as the README says, checks it with Debian's own
# tools (lintian, the AppStream validator, man), installs it, starts the
# installed program the way its desktop entry says, sees the About window show
# the pictures, and removes the package again.
#   test_package.sh SOURCE_FOLDER WORK_FOLDER
set -euo pipefail
src=$1
work=$2
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo -n true 2>/dev/null || { echo "skipped: installing a package needs root or sudo"; exit 77; }
    sudo=(sudo -n)
fi
if dpkg-query -W -f='${Status}' typewriter 2>/dev/null | grep -q "ok installed"; then
    echo "skipped: a typewriter package is installed already, and this test would remove it"
    exit 77
fi
fail() { echo "FAIL: $*"; exit 1; }

# The README's build, which builds the program and what it installs alone.
rm -rf "$work"
cmake -S "$src" -B "$work" -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF >/dev/null
jobs=$(nproc)
((jobs <= 8)) || jobs=8
cmake --build "$work" -j"$jobs" >/dev/null
[[ ! -e $work/bench/soak && ! -e $work/make_pictures ]] ||
    fail "the install build built the benchmarks or the sample pictures' writer"
(cd "$work" && cpack -G DEB >/dev/null)
deb=$(ls "$work"/typewriter_*.deb)
dpkg-deb --field "$deb" Version Depends Recommends

# Debian's checker, with every tag it knows. Errors and warnings fail; an
# override would be in the package, with its reason beside it.
status=0
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v "root privileges" "$work/lintian.log" || true
((status == 0)) || fail "lintian reports errors or warnings"

# One version everywhere: the package's, the changelog's latest entry's and
# the metainfo's latest release's.
version=$(dpkg-deb --field "$deb" Version)
changelog=$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)
release=$(grep -o '<release version="[^"]*"' "$src/data/typewriter.metainfo.xml" | head -n 1 | cut -d'"' -f2)
[[ $version == "$changelog" && $version == "$release" ]] ||
    fail "versions differ: package $version, changelog $changelog, metainfo $release"

# The package's files as installed, checked where they will be.
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
appstreamcli validate --no-net --explain "$tree"/usr/share/metainfo/*.metainfo.xml ||
    fail "appstreamcli rejects the metainfo"
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli rejects the installed tree"
manual="$tree/usr/share/man/man1/typewriter.1.gz"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns about the manual page: $warnings"
# As a terminal of 80 columns shows it: no line wider, and no word broken
# right after its opening quote.
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" 2>/dev/null)
width=$(LC_ALL=C.UTF-8 wc -L <<<"$page")
((width <= 80)) || fail "the manual page is $width columns wide at 80"
broken=$(grep -E '“[‐-]$' <<<"$page" || true)
[[ -z $broken ]] || fail "the manual page breaks a word after its opening quote: $broken"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES DIAGNOSTICS; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -qx "$section" ||
        fail "the manual page has no $section section"
done
# Every message the program can show is explained in the manual, as its error
# boxes show it, with the stop that ends each.
for message in "Cannot open file pic1.bmp." "Bitmap image is not valid." "Stream read error."; do
    zgrep -qF "$message" "$manual" || fail "the manual page does not explain \"$message\""
done

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
trap '"${sudo[@]}" apt-get remove -y -q typewriter >/dev/null 2>&1 || true' EXIT
desktop-file-validate /usr/share/applications/typewriter.desktop
[[ $(man -w typewriter) == /usr/share/man/man1/typewriter.1.gz ]] || fail "man does not find typewriter(1)"
"${PYTHON:-python3}" -W ignore "$src/tests/package/test_installed.py" /usr/share/applications/typewriter.desktop

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q typewriter >/dev/null
trap - EXIT
for path in /usr/bin/typewriter /usr/share/typewriter /usr/share/applications/typewriter.desktop \
    /usr/share/man/man1/typewriter.1.gz /usr/share/metainfo/example.quillworks.typewriter.metainfo.xml; do
    [[ ! -e $path ]] || fail "$path is left after removal"
done
echo "package clean by lintian, installed, started from its desktop entry, and removed"
