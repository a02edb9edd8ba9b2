#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR under the prefix /usr and checks what a desktop
# needs of it: the files in place, the icon at every size, the launcher and the AppStream
# entry passing their validators, the help file under share/ and nothing but the programs in
# bin/, and the installed editor opening its help file (its Help Contents run under Xvfb, with
# an xdg-open of ours that notes what it is asked to open).
# Usage: scripts/check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
id=org.splicewell.Editor
fail() { echo "check-install: $*" >&2; exit 1; }

for f in bin/splicewell bin/splicewell-cli; do [ -x "$root/$f" ] || fail "$f is not installed"; done
extra=$(find "$root/bin" -mindepth 1 ! -name splicewell ! -name splicewell-cli)
[ -z "$extra" ] || fail "bin/ holds more than the programs: $extra"
for f in share/splicewell/help.html share/man/man1/splicewell.1 share/man/man1/splicewell-cli.1 \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "no ${size}px icon"
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
                  awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}px icon is ${w}x${h}"
done
for page in splicewell splicewell-cli; do
  out=$(man --warnings -l "$root/share/man/man1/$page.1" 2>&1 >/dev/null) || fail "man $page failed"
  [ -z "$out" ] || fail "man $page warns: $out"
done
desktop-file-validate "$root/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$root/share/metainfo/$id.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"

# The editor's Help Contents, through the menu by keys, asks the desktop to open the help file.
fake="$dest/fake-bin"
mkdir -p "$fake"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\n' "$dest" > "$fake/xdg-open"
chmod +x "$fake/xdg-open"
mkdir -m 700 "$dest/runtime"
env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION PATH="$fake:$PATH" XDG_RUNTIME_DIR="$dest/runtime" \
    XDG_CONFIG_HOME="$dest/config" SPLICEWELL_AUDIO=sim QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" & editor=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --name "Splicewell Editor" | head -1)
  sleep 0.5
  xdotool windowfocus --sync "$win"
  xdotool key --window "$win" alt+h; sleep 0.3; xdotool key Return
  for _ in $(seq 50); do [ -s "$2/opened" ] && break; sleep 0.1; done
  kill "$editor"; wait "$editor" 2>/dev/null || true
' _ "$root/bin/splicewell" "$dest"
[ -s "$dest/opened" ] || fail "the installed editor opened no help"
want="file://$root/share/splicewell/help.html#context-0"
grep -qxF "$want" "$dest/opened" || fail "the installed editor opened $(cat "$dest/opened"), not $want"
echo "check-install: passed"
