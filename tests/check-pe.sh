#!/usr/bin/env bash
# Checks the built zapusk.exe as a file: a 32-bit i386 GUI program with ASLR
# and DEP on, importing nothing but system DLLs.
# Usage: check-pe.sh OBJDUMP EXE
set -u
export LC_ALL=C  # objdump speaks the locale's language otherwise
objdump=$1 exe=$2
headers=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe"; exit 1; }
passed=0 failed=0
check() {
    if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1"; fi
}
check "PE32 for i386" 'grep -q "file format pei-i386" <<<"$headers"'
check "GUI subsystem" 'grep -Eq "^Subsystem[[:space:]]+00000002" <<<"$headers"'
characteristics=$(awk '/^DllCharacteristics/ {print $2}' <<<"$headers")
check "ASLR (dynamic base) on: DllCharacteristics $characteristics" '(( (16#$characteristics & 0x40) != 0 ))'
# Without base relocations the flag is an empty promise: the loader cannot move it.
check "base relocations kept, so that ASLR can move it" '"$objdump" -h "$exe" | grep -q "[[:space:]]\.reloc[[:space:]]"'
check "DEP (NX compatible) on: DllCharacteristics $characteristics" '(( (16#$characteristics & 0x100) != 0 ))'
dlls=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$headers" | sort -u | tr '\n' ' ')
check "imports only system DLLs: $dlls" '[ -z "$(tr " " "\n" <<<"$dlls" | grep -v -x -E "KERNEL32.DLL|USER32.DLL|SHELL32.DLL|MSVCRT.DLL|")" ]'
check "imports ShellExecuteA" 'grep -q "ShellExecuteA" <<<"$headers"'
echo "pe: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
