#!/usr/bin/env bash
# Fails when a comment or a document names a repository path that does not exist,
# or a document links to a file that is not there: moved files leave such names behind.
set -euo pipefail
cd "$(dirname "$0")/.."

top='(\.ci|bench|builder|cmake|compile|content|docs|format|fuzz|model|platform|tests|tools?)'

# Prints the commented part of each line of a source file; documents are printed whole.
commented_text() {
    case "$1" in
        *.md) cat "$1" ;;
        *.cpp|*.hpp|*.mjs|*.js|*.rc)
            awk '{ line = $0; out = ""
                   if (block) { e = index(line, "*/"); if (!e) { print line; next }
                                out = substr(line, 1, e - 1); line = substr(line, e + 2); block = 0 }
                   s = index(line, "//"); b = index(line, "/*")
                   if (b && (!s || b < s)) { rest = substr(line, b + 2); e = index(rest, "*/")
                                             if (e) out = out " " substr(rest, 1, e - 1); else { out = out " " rest; block = 1 } }
                   else if (s) out = out " " substr(line, s + 2)
                   print out }' "$1" ;;
        *.sh|*.cmake|*CMakeLists.txt|Makefile|.ci/*)
            sed -nE 's/^(.*[[:space:]])?#(.*)$/\2/p' "$1" ;;
    esac
}

bad=0
while IFS= read -r file; do
    while IFS= read -r path; do
        path=${path%%[.,:;]}
        case "$path" in *'*'*|*'<'*) continue ;; esac
        [ -e "$path" ] || git check-ignore -q "$path" || { echo "$file: \"$path\" non esiste"; bad=1; }
    done < <(commented_text "$file" | grep -oE "(^|[^A-Za-z0-9_./-])$top/[A-Za-z0-9_./-]*" | sed -E 's/^[^A-Za-z.]//')
    case "$file" in *.md)
        dir=$(dirname "$file")
        while IFS= read -r link; do
            target=${link%%#*}
            [ -z "$target" ] || [ -e "$dir/$target" ] || { echo "$file: collegamento \"$link\" non trovato"; bad=1; }
        done < <(grep -oE '\]\([^)]+\)' "$file" | sed -E 's/^\]\((.*)\)$/\1/' | grep -vE '^[a-z]+:' || true)
    esac
done < <(git ls-files -- ':!tests/golden' ':!fuzz/corpus' ':!fuzz/regressions' ':!*package-lock.json')
exit $bad
