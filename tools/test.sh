#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the host tests
# (GoogleTest under the sanitizers), the splitter's fuzz target, the checks of
# zapusk.exe and its release archive, and the end-to-end tests of the real
# program under Wine.
source "$(dirname "$0")/setup.sh"
trap stop_wine_and_display EXIT

echo "== host tests"
cmake -S "$ROOT" -B "$BUILD/host" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$BUILD/host" -j"$(nproc)"
(cd "$BUILD/host" && ctest --output-on-failure)

echo "== fuzzing the splitter (the kept inputs, then a short run)"
cmake -S "$ROOT" -B "$BUILD/fuzz" -DZAPUSK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD/fuzz" -j"$(nproc)"
(cd "$BUILD/fuzz" && ctest --output-on-failure)

echo "== zapusk.exe (PE32, i386)"
build_windows i686
[ "$WINE_ARCH" = i686 ] || build_windows x86_64

echo "== Wine tests ($WINE_ARCH)"
if [ "$WINE_ARCH" != i686 ]; then
    echo "   32-bit programs cannot run on this machine's kernel: the Wine tests run the"
    echo "   same sources built for 64-bit Windows; zapusk.exe itself is checked as a file."
fi
start_display
prepare_wine
rm -rf "$BUILD/win-$WINE_ARCH/e2e-"* "$BUILD/win-$WINE_ARCH/screenshots"
(cd "$BUILD/win-i686" && ctest --output-on-failure -L pe)
(cd "$BUILD/win-$WINE_ARCH" && ctest --output-on-failure -L wine)
for shot in "$BUILD/win-$WINE_ARCH"/screenshots/*.bmp; do
    [ -f "$shot" ] && convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
done
echo "== screenshots of the boxes: $BUILD/win-$WINE_ARCH/screenshots"
