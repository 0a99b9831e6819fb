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
mv "$serve_dir"/*_linea.txt "$serve_dir/linea.txt"
mv "$serve_dir"/*-.txt "$serve_dir/servizio.txt"
port=$((20000 + RANDOM % 20000))
windows_tool=$PWD/build-windows/bin/scenario_tool.exe
(cd "$serve_dir" && exec "$wine_run" "$windows_tool" serve --route linea.txt \
    --service servizio.txt --out binari --no-open --port "$port" >serve.out 2>&1 </dev/null) &
server=$!
for _ in $(seq 100); do grep -q "127.0.0.1:$port" "$serve_dir/serve.out" && break; sleep 0.1; done
url=http://127.0.0.1:$port
curl -sf "$url/stato" | grep -q '^{"version":1,.*"errors":0' || fail "serve: /stato is not the expected JSON"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: evil.example' "$url/stato")" = 403 ] ||
    fail "serve: a foreign Host is not refused"
sed 's/0, GROTTE\r$/0, GROTTE NUOVA\r/' "$serve_dir/servizio.txt" >"$serve_dir/nuovo" &&
    mv "$serve_dir/nuovo" "$serve_dir/servizio.txt"
saved=$(date +%s%N)
elapsed() { echo $((($(date +%s%N) - saved) / 1000000)); }
until curl -s "$url/disegno.svg" | grep -q 'GROTTE NUOVA'; do
    [ "$(elapsed)" -lt 1000 ] || fail "serve: the save is not shown within a second"
    sleep 0.05
done
echo "windows: serve answered /stato, refused a foreign Host, showed a save after $(elapsed) ms"
kill -INT "$server"
wait "$server" || fail "serve: Ctrl-C ended it with status $?"

echo "windows: build, tests and checks took $((SECONDS - started)) s"
