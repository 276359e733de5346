#!/usr/bin/env bash
# Checks a built zapusk.exe as a file: a GUI program for its processor (PE32
# for i686, PE32+ for x86_64) with ASLR and DEP on, terminal server aware,
# base relocations kept, importing nothing but system DLLs (and not shell32,
# which it loads itself once the DLL search is restricted), without the C++
# library's own terminate handler and throw helpers, and at most 69,632
# bytes (68 KiB).
# Usage: check-pe.sh OBJDUMP i686|x86_64 EXE
set -u
export LC_ALL=C  # objdump speaks the locale's language otherwise
export TZ=UTC     # and shows the time stamp in local time: 0 is 1969 west of UTC
objdump=$1 arch=$2 exe=$3
headers=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe"; exit 1; }
source "$(dirname "$0")/../checks.sh"
characteristics=$(awk '/^DllCharacteristics/ {print $2}' <<<"$headers")
magic=$(awk '/^Magic/ {print $2}' <<<"$headers")
case $arch in
i686)
    check "PE32 for i386" 'grep -q "file format pei-i386" <<<"$headers" && [ "$magic" = 010b ]' ;;
x86_64)
    check "PE32+ for x86-64" 'grep -q "file format pei-x86-64" <<<"$headers" && [ "$magic" = 020b ]'
    check "ASLR with high entropy: DllCharacteristics $characteristics" '(( (16#$characteristics & 0x20) != 0 ))' ;;
*)
    check "a processor this check knows: $arch" false ;;
esac
check "GUI subsystem" 'grep -Eq "^Subsystem[[:space:]]+00000002" <<<"$headers"'
check "ASLR (dynamic base) on: DllCharacteristics $characteristics" '(( (16#$characteristics & 0x40) != 0 ))'
# Without base relocations the flag is an empty promise: the loader cannot move it.
check "base relocations kept, so that ASLR can move it" '"$objdump" -h "$exe" | grep -q "[[:space:]]\.reloc[[:space:]]"'
check "DEP (NX compatible) on: DllCharacteristics $characteristics" '(( (16#$characteristics & 0x100) != 0 ))'
# As the platform's own linker marks every program: without the mark, a
# terminal server maps the program's view of the system for compatibility.
check "terminal server aware: DllCharacteristics $characteristics" '(( (16#$characteristics & 0x8000) != 0 ))'
dlls=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$headers" | sort -u | tr '\n' ' ')
check "imports only system DLLs: $dlls" '[ -z "$(tr " " "\n" <<<"$dlls" | grep -v -x -E "KERNEL32.DLL|USER32.DLL|MSVCRT.DLL|")" ]'
# shell32 brings DLLs that are loaded by bare name, the program's folder
# searched first: it is loaded once the search is restricted to System32.
check "does not import SHELL32, which it loads from System32" '! grep -q "SHELL32" <<<"$dlls"'
# What it looks up at run time; that the search is restricted before shell32
# is loaded is seen by running it (the Wine tests' planting group).
check "names SetDefaultDllDirectories, to restrict the DLL search" 'grep -a -q "SetDefaultDllDirectories" "$exe"'
check "names ShellExecuteA and ShellExecuteW, to look them up in shell32" \
    'grep -a -q "ShellExecuteA" "$exe" && grep -a -q "ShellExecuteW" "$exe"'
check "imports GetProcAddress, to look them up" 'grep -q "GetProcAddress" <<<"$headers"'
# The library's own terminate handler and throw helpers stay out: they bring
# the name demangler, a printf and every standard exception class, whose
# texts would be in the file. src/runtime.cpp supplies its own through the
# linker's --wrap, for the names that src/CMakeLists.txt lists.
check "without the library's own terminate handler (\"terminate called\" is in the file): one is missing from the wrapped runtime pieces of src/CMakeLists.txt" \
    '! grep -a -q "terminate called" "$exe"'
check "without the library's own throw helpers (std::logic_error's type name is in the file): one is missing from the wrapped runtime pieces of src/CMakeLists.txt" \
    '! grep -a -q "St11logic_error" "$exe"'
size=$(stat -c %s "$exe")
check "at most 69,632 bytes (68 KiB): $size" '[ "$size" -le 69632 ]'
# A build is the same bytes every time: no time stamp in the file header.
stamp=$(awk '/^Time\/Date/ {$1 = ""; print}' <<<"$headers")
check "no time stamp in the file header: $stamp" 'grep -q "1970" <<<"$stamp"'
verdict pe
