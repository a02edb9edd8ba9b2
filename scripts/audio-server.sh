#!/usr/bin/env bash
# A private PulseAudio server with a null sink, for the audio device test and for trying the
# editor on a machine without a sound card.
#   audio-server.sh start   starts it (if it does not answer yet) and prints the exports
#   audio-server.sh stop    stops the server this script started in the same folder
# Sink "splicewell_sink" (s16le, 2 channels, 44100 Hz) is the default sink; its monitor
# "splicewell_sink.monitor" is the default source. The folder is $SPLICEWELL_AUDIO_DIR
# (default /tmp/splicewell-audio-$UID). Use:  eval "$(scripts/audio-server.sh start)"
# Needs pulseaudio, pulseaudio-utils and libasound2-plugins (scripts/setup.sh --test).
set -euo pipefail
dir=${SPLICEWELL_AUDIO_DIR:-/tmp/splicewell-audio-$(id -u)}
export PULSE_SERVER="unix:$dir/native" PULSE_COOKIE="$dir/cookie" PULSE_RUNTIME_PATH="$dir/runtime/pulse"

exports() {
  # The cookie and runtime path keep clients from writing into ~/.config/pulse and /tmp.
  echo "export PULSE_SERVER=$PULSE_SERVER PULSE_COOKIE=$PULSE_COOKIE PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH"
  echo "export SPLICEWELL_AUDIO_SINK=splicewell_sink SPLICEWELL_AUDIO_MONITOR=splicewell_sink.monitor"
}

start() {
  if pactl info >/dev/null 2>&1; then exports; return 0; fi
  command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed" >&2; return 1; }
  mkdir -p "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  rm -f "$dir/native"
  # norewinds: without it the monitor loses the start of every stream.
  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=splicewell_sink format=s16le rate=44100 channels=2 norewinds=1
set-default-sink splicewell_sink
set-default-source splicewell_sink.monitor
PA
  # -n: none of the default modules (udev, ALSA cards, D-Bus); shared memory off avoids
  # log spam; DISPLAY dropped so no D-Bus session is launched through X11. High priority and
  # real time (taken where allowed: as root, or through rtkit) keep the sink on time on a busy
  # machine.
  env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
    XDG_CONFIG_HOME="$dir/home" \
    setsid pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    --high-priority=yes --realtime=yes \
    --use-pid-file=no --log-target=file:"$dir/pulse.log" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then exports; return 0; fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "PulseAudio did not start; see $dir/pulse.log" >&2
  return 1
}

stop() {
  [ -f "$dir/pid" ] || return 0
  local pid
  pid=$(cat "$dir/pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
  fi
  rm -f "$dir/pid" "$dir/native"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
