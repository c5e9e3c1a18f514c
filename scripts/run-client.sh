#!/usr/bin/env bash
# Starts the stand-in service with its demo data and the client pointed at it.
# With LARKBAY_REAL_SERVICE=1 the client starts alone and uses its settings file
# (~/.config/larkbay/settings.json) or LARKBAY_* variables instead.
# LARKBAY_STANDIN_ARGS passes options to the stand-in, e.g. "--port 18080 --state /tmp/demo.json"
# to keep its port and data over restarts.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-client: no display (DISPLAY or WAYLAND_DISPLAY) to open the window on" >&2
  exit 1
fi
if [ "${LARKBAY_REAL_SERVICE:-0}" = 1 ]; then
  exec "$build/bin/larkbay" "${@:2}"
fi

# Received files and downloads need a folder: a desktop without user-dirs names none, and the
# client then takes ~/Downloads when it exists.
if ! grep -qs '^XDG_DOWNLOAD_DIR=' "${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs" &&
   [ ! -d "$HOME/Downloads" ]; then
  mkdir -p "$HOME/Downloads" && echo "run-client: made $HOME/Downloads for received files"
fi

# The demo's peers are all on this machine and the fake SFU takes loopback candidates only:
# ICE gathers on loopback and asks no outside STUN or TURN server. Set before the transfer
# peers start, which read the same settings.
[ -n "${LARKBAY_ICE_LOCAL_ADDRESSES:-}" ] || export LARKBAY_ICE_LOCAL_ADDRESSES=127.0.0.1
for host in LARKBAY_STUN_HOST1 LARKBAY_STUN_HOST2 LARKBAY_STUN_HOST3 LARKBAY_TURN_HOST; do
  [ -n "${!host:-}" ] || export "$host=127.0.0.1"
done
fifo=$(mktemp -u)
mkfifo "$fifo"
standin=""
sfu=""
peers=""
trap 'kill $standin $sfu $peers 2>/dev/null || true; rm -f "$fifo" "$fifo.sfu"' EXIT
# First the fake LiveKit SFU of group rooms (the stand-in closes its rooms), with a demo
# room of two virtual participants (their picture and tone). It checks the join tokens the
# stand-in mints: both take the API key and secret from LARKBAY_STANDIN_LIVEKIT_API_KEY and
# _SECRET, with the same defaults.
mkfifo "$fifo.sfu"
/usr/bin/python3 "$(dirname "$0")/../tests/support/fake_sfu" --proto-dir "$build/lib/core/proto/python" \
  --room demo-room --virtual "30001:小蓝" --virtual "30002:小红" > "$fifo.sfu" &
sfu=$!
read -r sfu_url < "$fifo.sfu"
echo "fake LiveKit SFU at $sfu_url"
export LARKBAY_LIVE_KIT_URL=$sfu_url
# shellcheck disable=SC2086 # the options are words
"$build/bin/larkbay-standin" ${LARKBAY_STANDIN_ARGS:-} > "$fifo" &
standin=$!
exec 3< "$fifo"
read -r base <&3
echo "stand-in service at $base"
# The stand-in goes on printing (the verification codes it "sends"): keep its pipe read.
cat <&3 &
exec 3<&-
export LARKBAY_CHAT_API_BASE=$base
export LARKBAY_WEB_API_BASE=${base}web/
export LARKBAY_WEBSOCKET_URL=${base/http:/ws:}ws
# The stand-in serves the demo's pictures and files and is its object store too.
export LARKBAY_FILE_CDN_BASE=${base}cdn/file/
export LARKBAY_IMAGE_CDN_BASE=${base}cdn/image/
export LARKBAY_VIDEO_CDN_BASE=${base}cdn/video/
export LARKBAY_AUDIO_CDN_BASE=${base}cdn/audio/
export LARKBAY_OBJECT_STORE_REGION_HOST=${base%/}
# Direct transfer: a second device of the demo user that connects to this one unasked (and
# then offers a small folder), and
# the demo friend 李明, who asks to connect (again every 30 s until a device of the demo user
# answers, six times at most: a declined question is not told to him; the second device
# leaves friends' requests to this one). Both are headless
# clients of the app's own transfer code; their JSON lines go to transfer_peer-*.log.
if [ -x "$build/bin/transfer_peer" ]; then
  logs=${TMPDIR:-/tmp}
  ws=${base/http:/ws:}ws
  # The second device offers this folder once it is connected.
  folder="$logs/演示文件夹"
  mkdir -p "$folder/照片"
  printf '演示文件\n' > "$folder/说明.txt"
  head -c 300000 /dev/urandom > "$folder/照片/一.bin"
  : > "$folder/空文件.txt"
  "$build/bin/transfer_peer" --api "$base" --ws "$ws" --user 10001 \
    --device demo-second-device --answer accept --friend-answer ignore --refresh-every 5 \
    --keep-running 1 --offer-folder "$folder" \
    < /dev/null > "$logs/transfer_peer-device.log" 2>&1 &
  peers="$peers $!"
  "$build/bin/transfer_peer" --api "$base" --ws "$ws" --user 100001 \
    --device demo-friend-device --answer accept --connect-friend 10001 --friend-name 演示用户 \
    --retry 30 --asks 6 --keep-running 1 < /dev/null > "$logs/transfer_peer-friend.log" 2>&1 &
  peers="$peers $!"
  echo "transfer peers: a second device and the friend 李明 (logs in $logs/transfer_peer-*.log)"
fi
# The demo friend 演示好友 answers calls 3 s into the ring and calls back when sent "给我打电话":
# the stand-in runs an aiortc peer for each call (a moving picture and a tone). Without a
# camera the client's calls capture from test sources, so a call can be tried anywhere.
echo "call peer: 演示好友 answers calls and calls back when sent 给我打电话"
if [ -z "${LARKBAY_MEDIA_CAPTURE_SOURCE:-}" ] && ! ls /dev/video* > /dev/null 2>&1; then
  export LARKBAY_MEDIA_CAPTURE_SOURCE=test
  echo "no camera: calls capture from test sources"
fi
# The stand-in holds the private half of this key for the WebDAV mount exchange.
export LARKBAY_MOUNT_PUBLIC_KEY_FILE=$(cd "$(dirname "$0")/.." && pwd)/tests/support/mount_test_public.pem
"$build/bin/larkbay" "${@:2}"
