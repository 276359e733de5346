#!/usr/bin/env bash
# Makes the release archive with CPack and checks what a Windows user gets
# out of it: exactly zapusk.exe, README.txt and LICENSE.txt in one folder; the
# program as built; the texts as Windows-1251 with CR LF line ends, the
# README saying what its UTF-8 source says.
# Usage: CPACK=cpack check-release.sh BUILD_DIR EXE ZIP
set -u
export LC_ALL=C
build=$1 exe=$2 zip=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
folder=$(basename "$zip" .zip)
passed=0 failed=0
check() {
    if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1"; fi
}
# CR LF after every line, the last included; no CR or LF on its own.
crlf_only() { perl -0777 -ne 'exit(/\r(?!\n)|(?<!\r)\n|[^\n]\z/ ? 1 : 0)' "$1"; }

rm -f "$zip"
(cd "$build" && "${CPACK:-cpack}" -G ZIP >/dev/null) || { echo "FAIL: cpack"; exit 1; }
check "the archive $zip is made" '[ -f "$zip" ]'
[ -f "$zip" ] || exit 1

listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort | tr '\n' ' ')
check "the archive holds exactly the three files, not: $listing" \
    '[ "$listing" = "$folder/LICENSE.txt $folder/README.txt $folder/zapusk.exe " ]'

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip")
readme=$unpacked/$folder/README.txt license=$unpacked/$folder/LICENSE.txt
check "zapusk.exe in the archive is the one built" 'cmp -s "$exe" "$unpacked/$folder/zapusk.exe"'

version=${folder#zapusk-}
version=${version%-win32}
expected=$(sed "s/@PROJECT_VERSION@/$version/g" "$source_dir/dist/README.txt.in")
decoded=$(iconv -f CP1251 -t UTF-8 "$readme" | tr -d '\r')
check "README.txt is not UTF-8 (a Russian Notepad would show it garbled)" '! iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1'
check "README.txt read as Windows-1251 says what dist/README.txt.in says" '[ "$decoded" = "$expected" ]'
check "README.txt ends every line with CR LF" 'crlf_only "$readme"'
check "README.txt shows the usage and the version" \
    'grep -q "ZAPUSK \[" <<<"$decoded" && grep -q "HIDE" <<<"$decoded" && grep -q "ZAPUSK $version" <<<"$decoded"'
check "LICENSE.txt is the MIT license" \
    'head -n1 "$license" | grep -q "^MIT License" && grep -q "Permission is hereby granted" "$license"'
check "LICENSE.txt ends every line with CR LF" 'crlf_only "$license"'

echo "release: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
