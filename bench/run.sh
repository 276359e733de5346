#!/usr/bin/env bash
# Runs the benchmarks (installs what is missing, then builds):
# * the launchers under Wine: zapusk.exe, the floor program, cmd's start and
#   wscript with VBScript's Run, each opening the same program hidden;
# * the sizes of zapusk.exe and the floor program (the 32-bit builds);
# * Google Benchmark of GetParameter(2) and GetParameterW(2) on the longest
#   command line, its bytes and its UTF-16.
# Usage: bash bench/run.sh [ROUNDS]   (ROUNDS defaults to 40)
source "$(dirname "$0")/../tools/setup.sh"
# Timings under emulation would measure the emulator: the launchers run as
# 64-bit builds under 64-bit Wine.
WINE_ARCH=x86_64
trap 'stop_display; "$(dirname "${ZAPUSK_WINE:-/usr/lib/wine/wine64}")/wineserver" -k >/dev/null 2>&1 || true' EXIT
rounds=${1:-40}

build_windows i686 -DZAPUSK_BENCH=ON >/dev/null
build_windows "$WINE_ARCH" -DZAPUSK_BENCH=ON >/dev/null
cmake -S "$ROOT" -B "$BUILD/bench-host" -DZAPUSK_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD/bench-host" -j"$(nproc)" >/dev/null

echo "== sizes (32-bit builds; the cap for zapusk.exe is in tests/pe/check-pe.sh)"
for exe in "$BUILD/win-i686/src/zapusk.exe" "$BUILD/win-i686/bench/floor.exe"; do
    LC_ALL=C printf '%-10s %7d bytes\n' "$(basename "$exe")" "$(stat -c %s "$exe")"
done

echo
echo "== launchers under Wine ($WINE_ARCH builds)"
start_display
in_wine "$WINE_ARCH" true
dir=$BUILD/win-$WINE_ARCH
work=$dir/bench-work
mkdir -p "$work"
"$ZAPUSK_WINE" "$dir/bench/launchers.exe" "$rounds" "$dir/src/zapusk.exe" "$dir/bench/floor.exe" \
    "$dir/bench/opened.exe" "$work" 2>/dev/null

# Wine's GetProcessTimes cannot see another process's CPU time, so here each
# launcher is also started straight from Linux, where the shell's `time`
# reads the CPU time of its process (Wine's own start-up in the process
# included, the same for every launcher), interleaved in the same way.
if [ "$(uname -s)" = Linux ]; then
    windows() { local p="Z:$1"; echo "${p//\//\\}"; }
    opened=$(windows "$dir/bench/opened.exe")
    names=(zapusk.exe floor "cmd start" wscript)
    launch() {
        case $1 in
        0) "$ZAPUSK_WINE" "$dir/src/zapusk.exe" "$opened" hide ;;
        1) "$ZAPUSK_WINE" "$dir/bench/floor.exe" "$opened" ;;
        2) "$ZAPUSK_WINE" cmd.exe /c start "" /min "$opened" ;;
        3) "$ZAPUSK_WINE" wscript.exe //B //Nologo "$(windows "$work/open-hidden.vbs")" ;;
        esac
    }
    rm -f "$work"/cpu-*.txt "$work"/failed-*.txt
    TIMEFORMAT='%3U %3S'
    for ((round = 0; round < rounds; ++round)); do
        for ((i = 0; i < 4; ++i)); do
            which=$(((i + round) % 4))
            # A launcher that fails is counted, and the run goes on.
            if ! { time launch "$which" >/dev/null 2>&1; } 2>>"$work/cpu-$which.txt"; then
                echo x >>"$work/failed-$which.txt"
            fi
            sleep 0.3  # the opened program ends before the next start
        done
    done
    # The shell writes the times with the locale's decimal mark.
    median() { tr , . <"$1" | LC_ALL=C awk '{print ($1 + $2) * 1000}' | sort -n | LC_ALL=C awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
    floor_cpu=$(median "$work/cpu-1.txt")
    echo
    echo "CPU time of each launcher's own process, started from Linux: $rounds rounds; medians"
    echo
    echo "| launcher | CPU, ms | x floor | failed |"
    echo "|---|---:|---:|---:|"
    for ((i = 0; i < 4; ++i)); do
        cpu=$(median "$work/cpu-$i.txt")
        LC_ALL=C printf '| %s | %.1f | %.2f | %d |\n' "${names[$i]}" "$cpu" \
            "$(LC_ALL=C awk -v a="$cpu" -v b="$floor_cpu" 'BEGIN {print (b > 0) ? a / b : 0}')" \
            "$(cat "$work/failed-$i.txt" 2>/dev/null | wc -l)"
    done
fi

echo
echo "== GetParameter(2) on the host"
"$BUILD/bench-host/bench/params_bench"
