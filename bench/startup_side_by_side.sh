#!/usr/bin/env bash
# The game's start-up side by side with the emulator's (Debian's dosbox, at
# its own prompt: no game files, no program run), in one run, on an X server
# of this script's own (Xvfb) under a window manager (openbox), with a sound
# server (PulseAudio) that plays into a null sink:
#
#   bench/startup_side_by_side.sh [--runs N] [--display :N] [--no-wm] [--binary PATH] [--self] [BUILD_DIR]
#
# Each run starts the game and the emulator, taking turns at starting first,
# and times both from exec, by the window's own pixels read back: the first
# picture shown (the game's empty window or its title; the emulator's empty
# window), and the first showing of the picture kept (the complete title;
# the emulator's prompt). The game's figure is its complete title, set
# against the emulator's first picture; the last line also sets first
# against first and kept against kept.
# BUILD_DIR (default build) holds bench/bench_window; --binary PATH times
# another build's game (a copy kept from before a change, say); --self times
# the game against itself in the emulator's place, started in its data too,
# where the two medians should come out alike. Needs Xvfb, openbox,
# pulseaudio and dosbox (scripts/install-deps bench). What it starts it
# stops, by process id.
set -euo pipefail

runs=11
display=:97
window_manager=true
build=build
binary=()
self=false
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --display) display="$2"; shift 2 ;;
    --no-wm) window_manager=false; shift ;;
    --binary) binary=(--binary "$2"); shift 2 ;;
    --self) self=true; shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) build="$1"; shift ;;
  esac
done

bench="$build/bench/bench_window"
for needed in Xvfb pulseaudio dosbox; do
  command -v "$needed" >/dev/null || { echo "startup_side_by_side: $needed is not installed (scripts/install-deps bench)" >&2; exit 1; }
done
$window_manager && { command -v openbox >/dev/null || { echo "startup_side_by_side: openbox is not installed" >&2; exit 1; }; }
[ -x "$bench" ] || { echo "startup_side_by_side: no $bench: build the benchmarks first" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
stop() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || sleep 1

if $window_manager; then
  # The window manager's own Print Screen would take the game's key.
  sed '/<keybind key="\(A-\)\?Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
  openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5
fi

# A sound server of the run's own, found by both programs through the
# runtime folder; it plays into nothing.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=nothing" --load=module-always-sink >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done

# The emulator keeps its settings in the home folder: one of the run's own,
# made once before the runs, so that no run writes it.
export HOME="$work/home"
mkdir -p "$HOME"
timeout 3 dosbox -exit -c exit >/dev/null 2>&1 || true

if $self; then
  game="$(realpath "${binary[1]:-$build/vorquoda}")"  # started in its data, so named in full
  "$bench" --start-only --runs "$runs" --binary "$game" --other-in "$(cd "$(dirname "$0")/../data" && pwd)" \
    --versus "VORANTHEL QUODA" "$game"
else
  "$bench" --start-only --runs "$runs" "${binary[@]}" --versus DOSBox dosbox
fi
