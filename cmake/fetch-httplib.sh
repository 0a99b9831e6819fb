#!/usr/bin/env bash
# Fetches cpp-httplib's whole single header for the Windows build of
# `scenario_tool serve`. Debian's binary package holds declarations only (the
# implementation is in a Linux shared library), so the header comes from
# Debian's source package of exactly the version installed for Linux, with
# Debian's patches applied: both builds use one library at one version.
#
#   cmake/fetch-httplib.sh [FOLDER]
#
# FOLDER (default: the cache path the Windows preset reads) receives httplib.h,
# its licence texts and a file `versione`. The machine's apt sources are left
# alone: a private configuration with its own lists and cache is used.
set -euo pipefail

dest=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/scenario_builder/cpp-httplib}
fail() {
    echo "fetch-httplib: $*" >&2
    exit 1
}

version=$(dpkg-query -W -f '${Version}' libcpp-httplib-dev 2>/dev/null) ||
    fail "manca libcpp-httplib-dev: installarlo (apt-get install libcpp-httplib-dev); httplib.h per Windows deve essere della stessa versione"
if [ -f "$dest/httplib.h" ] && [ "$(cat "$dest/versione" 2>/dev/null)" = "$version" ]; then
    echo "fetch-httplib: $dest/httplib.h è già la versione $version"
    exit 0
fi
command -v dpkg-source >/dev/null || fail "manca dpkg-source: installare dpkg-dev"

. /etc/os-release
suite=${VERSION_CODENAME:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/etc/sources.list.d" "$work/etc/preferences.d" "$work/state/lists/partial" \
    "$work/cache/archives/partial" "$work/src"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
for entry in "debian $suite" "debian $suite-updates" "debian-security $suite-security"; do
    set -- $entry
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/$1 $2 main"
done >"$work/etc/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$work/etc/sources.list" -o "Dir::Etc::SourceParts=$work/etc/sources.list.d"
    -o "Dir::Etc::Preferences=$work/etc/preferences" -o "Dir::Etc::PreferencesParts=$work/etc/preferences.d"
    -o "Dir::State=$work/state" -o "Dir::Cache=$work/cache" -o Debug::NoLocking=1 -q)
# As root apt hands downloads to its own user, who cannot write the private folders.
[ "$(id -u)" != 0 ] || apt_options+=(-o APT::Sandbox::User=root)

apt-get "${apt_options[@]}" --error-on=any update >"$work/apt.log" 2>&1 ||
    fail "l'archivio Debian non risponde (serve la rete verso deb.debian.org): $(grep -m1 -E '^(W|E):' "$work/apt.log")"
# The plain command unpacks with dpkg-source, which applies Debian's patches
# (among them security fixes); --download-only would leave them out.
(cd "$work/src" && apt-get "${apt_options[@]}" source "cpp-httplib=$version") >>"$work/apt.log" 2>&1 ||
    fail "il pacchetto sorgente cpp-httplib $version non si scarica: $(tail -1 "$work/apt.log")"
tree=$(echo "$work"/src/cpp-httplib-*/)
header=$tree/httplib.h
[ -f "$header" ] || fail "httplib.h manca nel pacchetto sorgente"

upstream=${version#*:}
upstream=${upstream%%[+-]*}
found=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$header")
[ "$found" = "$upstream" ] || fail "httplib.h dichiara la versione $found, il pacchetto per Linux è $version"
# The declarations Debian splits off for Linux must be the installed header itself.
if command -v python3 >/dev/null && [ -f /usr/include/httplib.h ]; then
    (cd "$tree" && python3 ./split.py -o "$work/split") >/dev/null 2>&1 || fail "split.py di cpp-httplib non è riuscito"
    cmp -s "$work/split/httplib.h" /usr/include/httplib.h ||
        fail "le dichiarazioni di httplib.h $version differiscono da /usr/include/httplib.h"
fi

mkdir -p "$dest.nuovo"
cp "$header" "$dest.nuovo/httplib.h"
cp "$tree/LICENSE" "$dest.nuovo/LICENSE"
cp "$tree/debian/copyright" "$dest.nuovo/copyright"
echo "$version" >"$dest.nuovo/versione"
rm -rf "$dest"
mv "$dest.nuovo" "$dest"
echo "fetch-httplib: $dest/httplib.h, cpp-httplib $version"
