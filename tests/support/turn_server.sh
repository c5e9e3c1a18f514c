#!/usr/bin/env bash
# A TURN server (coturn) on 127.0.0.1 for the WebRTC relay tests:
#   turn_server.sh start STATE_DIR   long-term credentials, relaying to loopback peers;
#                                    its UDP port in STATE_DIR/port
#   turn_server.sh stop STATE_DIR
# User "relayacc4", credential "tokenpin8", realm "larkbay.test".
set -euo pipefail
action=$1
state=$2

free_udp_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

case "$action" in
  start)
    "$0" stop "$state" || true
    mkdir -p "$state"
    port=$(free_udp_port)
    relay_min=$(( (port % 20000) + 40000 ))
    turnserver -n --listening-ip=127.0.0.1 --relay-ip=127.0.0.1 --listening-port="$port" \
      --min-port="$relay_min" --max-port=$((relay_min + 200)) --relay-threads=1 \
      --lt-cred-mech --user=relayacc4:tokenpin8 --realm=larkbay.test --allow-loopback-peers \
      --no-cli --no-tls --no-dtls --no-tcp-relay --log-file=stdout --simple-log \
      --pidfile="$state/pid" > "$state/log" 2>&1 &
    echo $! > "$state/server.pid"
    for _ in $(seq 1 100); do
      if ss -lun 2>/dev/null | grep -q "127.0.0.1:$port "; then
        echo "$port" > "$state/port"
        exit 0
      fi
      sleep 0.1
    done
    echo "turn_server: coturn did not start" >&2
    cat "$state/log" >&2 || true
    exit 1
    ;;
  stop)
    if [ -f "$state/server.pid" ]; then
      kill "$(cat "$state/server.pid")" 2>/dev/null || true
      rm -f "$state/server.pid" "$state/port"
    fi
    ;;
esac
