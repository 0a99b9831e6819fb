#!/usr/bin/env bash
# Packs the Windows programs for people who download them: one zip with both
# programs, LEGGIMI.txt, the authors' manual and the format reference (Markdown
# and self-contained HTML), the licences of what the programs contain, and
# SHA256SUMS. The same inputs give the same zip, byte for byte: fixed
# timestamps, modes and order.
#
#   cmake/dist-windows.sh VERSION BUILDER.exe TOOL.exe HTTPLIB_FOLDER OUT.zip
#
# Called by the build target dist_windows (`make dist-windows`).
set -euo pipefail
[ $# = 5 ] || { echo "uso: $0 VERSIONE BUILDER.exe TOOL.exe CARTELLA_HTTPLIB ARCHIVIO.zip" >&2; exit 2; }
version=$1 builder=$2 tool=$3 httplib=$4 out=$5
src=$(cd "$(dirname "$0")/.." && pwd)
fail() {
    echo "dist-windows: $*" >&2
    exit 1
}
for program in zip pandoc sha256sum dpkg; do
    command -v $program >/dev/null || fail "manca $program (apt-get install zip pandoc)"
done
[ -f "$httplib/LICENSE" ] || fail "manca la licenza di cpp-httplib in $httplib (cmake/fetch-httplib.sh)"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
mkdir -p "$root/documentazione" "$root/licenze"

# Text for Notepad on any Windows: UTF-8 with a byte-order mark, CR LF.
for_notepad() { printf '\357\273\277'; sed 's/\r$//; s/$/\r/'; }

cp "$builder" "$tool" "$root/"
sed "s/@VERSION@/$version/g" "$src/cmake/LEGGIMI.txt" | for_notepad >"$root/LEGGIMI.txt"

# The documents, and beside the Markdown the local files it shows or links.
for doc in manuale formato-descrizioni; do
    md=$src/docs/$doc.md
    cp "$md" "$root/documentazione/"
    { grep -oE '\]\([^)#:]+\)' "$md" || true; } | sed -E 's/^\]\((.*)\)$/\1/' | { grep -v '\.md$' || true; } |
        sort -u | while read -r file; do cp "$src/docs/$file" "$root/documentazione/"; done
    title=$(sed -n '1s/^# *//p' "$md" | tr -d '`')
    pandoc --from gfm --to html5 --standalone --self-contained --metadata lang=it --metadata "pagetitle=$title" \
        --resource-path "$src/docs" --lua-filter "$src/cmake/md-links.lua" --output "$root/documentazione/$doc.html" "$md"
done

# Licences, from the Debian packages the linked code comes from.
copyright_of() {
    local library package
    library=$(realpath "$("$cxx" -print-file-name="$1")")
    package=$(dpkg -S "$library" 2>/dev/null | head -1 | cut -d: -f1)
    [ -f "/usr/share/doc/$package/copyright" ] || fail "nessun pacchetto Debian installato contiene $library"
    for_notepad <"/usr/share/doc/$package/copyright"
}
cxx=x86_64-w64-mingw32-g++-posix
{
    cat "$httplib/LICENSE"
    printf '\n\n'
    cat "$httplib/copyright"
} | for_notepad >"$root/licenze/cpp-httplib.txt"
copyright_of libstdc++.a >"$root/licenze/gcc-runtime.txt"
copyright_of libwinpthread.a >"$root/licenze/mingw-w64.txt"

files() { (cd "$root" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort); }
(cd "$root" && files | xargs -d '\n' sha256sum) >"$root/SHA256SUMS"

# Fixed modes and times: those of the last commit, or SOURCE_DATE_EPOCH.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 946684800)}
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
find "$root" -exec touch -h -d "@$epoch" {} +
(cd "$root" && { files; echo SHA256SUMS; } | TZ=UTC zip -X -D -q -9 -@ "$stage/archive.zip")
mv "$stage/archive.zip" "$out"
echo "dist-windows: $out"
