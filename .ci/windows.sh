#!/usr/bin/env bash
# The Windows programs: cross-compiled with MinGW-w64, the whole test suite
# run under Wine, then the promises checked against the Linux build (which
# .ci/run has made just before): the same files byte for byte, the same JSON.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
started=$SECONDS

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v pgrep >/dev/null || need+=(procps)
# The preview server: cpp-httplib's whole header comes from Debian's source
# package of the Linux package's version (dpkg-source unpacks it).
[ -f /usr/include/httplib.h ] || need+=(libcpp-httplib-dev)
command -v dpkg-source >/dev/null || need+=(dpkg-dev)
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
command -v curl >/dev/null || need+=(curl)
# The icon (drawn as SVG) and the release zip with its HTML documents.
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
command -v icotool >/dev/null || need+=(icoutils)
command -v pandoc >/dev/null || need+=(pandoc)
command -v zip >/dev/null || need+=(zip)
command -v unzip >/dev/null || need+=(unzip)
if [ "${#need[@]}" -gt 0 ]; then
    apt-get update -q
    apt-get install -y -q "${need[@]}" </dev/null
fi
cmake/fetch-httplib.sh </dev/null
[ -d tests/browser/node_modules/puppeteer-core ] ||
    (cd tests/browser && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund </dev/null)

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all DISPLAY=
wine_run=$PWD/cmake/wine-run.sh
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "windows: $*" >&2; exit 1; }

cmake --preset windows </dev/null
cmake --build --preset windows -j "$(nproc)" </dev/null
ctest --preset windows -j "$(nproc)" </dev/null | tee "$work/ctest.log"
# The preview in Chromium against the .exe: run, not skipped.
grep -q 'Browser\.ServeEndToEnd \.*   Passed' "$work/ctest.log" || fail "Browser.ServeEndToEnd did not run and pass"
[ -f build/CMakeCache.txt ] || cmake --preset default </dev/null
cmake --build --preset default -j "$(nproc)" --target scenario_builder scenario_tool </dev/null

# Only the DLLs of Windows itself.
for exe in build-windows/bin/scenario_builder.exe build-windows/bin/scenario_tool.exe; do
    x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | while read -r dll; do
        case "${dll,,}" in
            kernel32.dll | user32.dll | gdi32.dll | shell32.dll | advapi32.dll | msvcrt.dll | ws2_32.dll) ;;
            *) fail "$exe needs $dll" ;;
        esac
    done
done

# The builder in an empty folder whose name holds "ì" and a space, started
# from elsewhere: the six files beside it, as the Linux builder writes them.
mkdir -p "$work/linux" "$work/Prova ì due" "$work/elsewhere"
cp build/bin/scenario_builder "$work/linux/"
(cd "$work/elsewhere" && "$work/linux/scenario_builder" 2>/dev/null </dev/null)
cp build-windows/bin/scenario_builder.exe "$work/Prova ì due/"
(cd "$work/elsewhere" && "$wine_run" "$work/Prova ì due/scenario_builder.exe" 2>/dev/null </dev/null)
[ -z "$(ls -A "$work/elsewhere")" ] || fail "files in the working directory: $(ls -A "$work/elsewhere")"
# The lock file of the folder aside, which a run may leave behind.
expected=$(cd "$work/linux" && ls -A | grep -v -e '^scenario_builder$' -e '^\.scenario\.lock$')
[ "$(echo "$expected" | wc -l)" -eq 6 ] || fail "the Linux builder wrote: $expected"
[ "$(cd "$work/Prova ì due" && ls -A | grep -v -e '^scenario_builder.exe$' -e '^\.scenario\.lock$')" = "$expected" ] ||
    fail "the Windows builder left: $(ls -A "$work/Prova ì due")"
while read -r name; do cmp "$work/linux/$name" "$work/Prova ì due/$name" || fail "$name differs"; done <<<"$expected"

# The tool's compile on the same descriptions: the shipped ones, one with a
# content error (written all the same) and one that ends in errore 1250.
route_with() { printf '[generale]\r\nlunghezza percorso,    2000\r\n[curve]\r\n%s[fine]\r\n' "$1"; }
service_with() { printf '[generale]\r\nvelocita, 0, 80\r\naderenza, 0, 100\r\n%s[fine]\r\n' "$1"; }
for case in shipped content-error errore-1250; do
    for side in linux windows; do
        dir="$work/compile/$case/$side"
        mkdir -p "$dir"
        case $case in
            shipped)
                build/bin/scenario_tool descriptions --out "$dir" >/dev/null
                mv "$dir"/*_linea.txt "$dir/prova è_linea.txt"
                mv "$dir"/*-.txt "$dir/prova è_823-.txt" ;;
            content-error)
                route_with $'curvad,  100,  200\r\n' >"$dir/prova è_linea.txt"
                service_with "" >"$dir/prova è_823-.txt" ;;
            errore-1250)
                route_with "" >"$dir/prova è_linea.txt"
                service_with $'segnale, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0\r\n' >"$dir/prova è_823-.txt" ;;
        esac
    done
    args=(compile --json --route "prova è_linea.txt" --service "prova è_823-.txt" --out "uscita ì")
    set +e
    (cd "$work/compile/$case/linux" && "$OLDPWD/build/bin/scenario_tool" "${args[@]}" >json 2>/dev/null </dev/null)
    linux_status=$?
    (cd "$work/compile/$case/windows" && "$wine_run" "$OLDPWD/build-windows/bin/scenario_tool.exe" "${args[@]}" >json 2>/dev/null </dev/null)
    windows_status=$?
    set -e
    [ "$linux_status" = "$windows_status" ] || fail "$case: status $linux_status on Linux, $windows_status on Windows"
    # Paths aside: the Windows tool joins with a backslash, which JSON escapes.
    sed 's#\\\\#/#g' "$work/compile/$case/windows/json" | cmp - "$work/compile/$case/linux/json" ||
        fail "$case: the JSON differs"
    (cd "$work/compile/$case" && diff -r linux windows -x json -x '*.txt' >/dev/null) || fail "$case: the binaries differ"
    echo "windows: compile $case: status $linux_status, same JSON and files"
done

# The preview server of the .exe: JSON state, a foreign Host refused, a save
# seen within a second.
serve_dir=$work/serve
mkdir -p "$serve_dir"
build/bin/scenario_tool descriptions --out "$serve_dir" >/dev/null
route=$(cd "$serve_dir" && echo *_linea.txt)
service=$(cd "$serve_dir" && echo *-.txt)
port=$((20000 + RANDOM % 20000))
windows_tool=$PWD/build-windows/bin/scenario_tool.exe
(cd "$serve_dir" && exec "$wine_run" "$windows_tool" serve --route "$route" --service "$service" \
    --out binari --no-open --port "$port" >serve.out 2>&1 </dev/null) &
server=$!
for _ in $(seq 100); do grep -q "127.0.0.1:$port" "$serve_dir/serve.out" && break; sleep 0.1; done
url=http://127.0.0.1:$port
curl -sf "$url/stato" | grep -q '^{"version":1,.*"errors":0' || fail "serve: /stato is not the expected JSON"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: evil.example' "$url/stato")" = 403 ] ||
    fail "serve: a foreign Host is not refused"
sed 's/0, GROTTE\r$/0, GROTTE NUOVA\r/' "$serve_dir/$service" >"$serve_dir/nuovo" &&
    mv "$serve_dir/nuovo" "$serve_dir/$service"
saved=$(date +%s%N)
elapsed() { echo $((($(date +%s%N) - saved) / 1000000)); }
until curl -s "$url/disegno.svg" | grep -q 'GROTTE NUOVA'; do
    [ "$(elapsed)" -lt 1000 ] || fail "serve: the save is not shown within a second"
    sleep 0.05
done
echo "windows: serve answered /stato, refused a foreign Host, showed a save after $(elapsed) ms"
kill -INT "$server"
wait "$server" || fail "serve: Ctrl-C ended it with status $?"

# Both programs carry the icon and a version resource of the project's version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
for exe in build-windows/bin/scenario_builder.exe build-windows/bin/scenario_tool.exe; do
    for type in group_icon version; do
        wrestool -l "$exe" | grep -q "type=$type" || fail "$exe has no $type resource"
    done
    # Each name is followed by its value, both ended (and padded) by NULs.
    strings=$(wrestool -x --raw --type=version "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr '\0' '|')
    for pair in "FileVersion $version" "ProductVersion $version" "OriginalFilename $(basename "$exe")" \
        "ProductName scenario_builder"; do
        set -- $pair
        grep -qE "$1\|+${2//./\\.}\|" <<<"$strings" || fail "$exe: $1 is not $2"
    done
done

# The release zip: twice the same bytes, and what a downloader needs.
zip_name=scenario_builder-$version-windows-x64.zip
cmake --build --preset windows --target dist_windows </dev/null
mv "build-windows/$zip_name" "$work/first.zip"
cmake --build --preset windows --target dist_windows </dev/null
cmp "$work/first.zip" "build-windows/$zip_name" || fail "two builds of $zip_name differ"
mkdir "$work/zip"
unzip -q "build-windows/$zip_name" -d "$work/zip"
expected_files='LEGGIMI.txt
SHA256SUMS
documentazione/anteprima.png
documentazione/formato-descrizioni.html
documentazione/formato-descrizioni.md
documentazione/manuale.html
documentazione/manuale.md
documentazione/scenario.svg
licenze/cpp-httplib.txt
licenze/gcc-runtime.txt
licenze/mingw-w64.txt
scenario_builder.exe
scenario_tool.exe'
[ "$(cd "$work/zip" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" = "$expected_files" ] ||
    fail "$zip_name holds: $(cd "$work/zip" && find . -type f)"
for exe in scenario_builder.exe scenario_tool.exe; do
    cmp "$work/zip/$exe" "build-windows/bin/$exe" || fail "$zip_name: $exe is not the one built"
done
(cd "$work/zip" && sha256sum --quiet -c SHA256SUMS) || fail "$zip_name: SHA256SUMS does not match"
[ "$(head -c 3 "$work/zip/LEGGIMI.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "LEGGIMI.txt has no BOM"
[ "$(grep -c $'\r$' "$work/zip/LEGGIMI.txt")" = "$(wc -l <"$work/zip/LEGGIMI.txt")" ] ||
    fail "LEGGIMI.txt has a line without CR LF"
grep -q "scenario_builder $version" "$work/zip/LEGGIMI.txt" || fail "LEGGIMI.txt does not name version $version"
for html in "$work"/zip/documentazione/*.html; do
    ! grep -qE '(src|href)="(https?:)?//' "$html" || fail "$html loads something from elsewhere"
    ! grep -q 'href="[^"#:]*\.md' "$html" || fail "$html links a Markdown file"
done
grep -q 'Yuji Hirose' "$work/zip/licenze/cpp-httplib.txt" || fail "the cpp-httplib licence is missing"
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$work/zip/licenze/gcc-runtime.txt" || fail "the GCC runtime licence is missing"
grep -q 'mingw-w64' "$work/zip/licenze/mingw-w64.txt" || fail "the MinGW-w64 licence is missing"
echo "windows: $zip_name built twice, byte for byte the same, with every file it needs"

echo "windows: build, tests and checks took $((SECONDS - started)) s"
