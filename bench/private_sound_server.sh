# Sourced by the whole-process sound benchmarks: a folder of the benchmark's own ($work) with
# a home, a configuration whose player.conf names $soundfont, and a PulseAudio server with a
# null sink named "bench" ($server), all removed when the script exits.
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME/tessivo" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[player]\nsoundfont=%s\n' "$soundfont" >"$XDG_CONFIG_HOME/tessivo/player.conf"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
  --load="module-null-sink sink_name=bench" --load="module-native-protocol-unix" 2>/dev/null &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
