#!/usr/bin/env bash
# Turns a UTF-8 text with LF line ends into what Notepad on a Russian Windows
# reads: Windows-1251 with CR LF line ends. Fails on a character that
# Windows-1251 lacks, rather than dropping it.
# Usage: windows-text.sh IN OUT
set -euo pipefail
sed 's/$/\r/' "$1" | iconv -f UTF-8 -t CP1251 >"$2.part"
mv "$2.part" "$2"
