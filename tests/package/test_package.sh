#!/usr/bin/env bash
# Builds the Debian package, installs it, starts the installed program the way
# its desktop entry says, sees the About window show the pictures, and removes
# the package again.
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

rm -rf "$work"
cmake -S "$src" -B "$work" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$work" -j"$(nproc)" --target typewriter >/dev/null
(cd "$work" && cpack -G DEB >/dev/null)
deb=$(ls "$work"/typewriter_*.deb)
dpkg-deb --field "$deb" Depends

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
trap '"${sudo[@]}" apt-get remove -y -q typewriter >/dev/null 2>&1 || true' EXIT
desktop-file-validate /usr/share/applications/typewriter.desktop
"${PYTHON:-python3}" -W ignore "$src/tests/package/test_installed.py" /usr/share/applications/typewriter.desktop

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q typewriter >/dev/null
trap - EXIT
for path in /usr/bin/typewriter /usr/share/typewriter /usr/share/applications/typewriter.desktop; do
    [[ ! -e $path ]] || { echo "$path is left after removal"; exit 1; }
done
echo "package installed, started from its desktop entry, and removed"
