#!/usr/bin/env bash
# Builds the 32-bit zapusk.exe and packs the release archive
# build/win-i686/release/zapusk-<version>-win32.zip (installs what is missing).
source "$(dirname "$0")/setup.sh"

build_windows i686
(cd "$BUILD/win-i686" && cpack -G ZIP >/dev/null)
ls "$BUILD"/win-i686/release/zapusk-*-win32.zip
