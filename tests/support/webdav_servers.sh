#!/usr/bin/env bash
# Two real WebDAV servers on 127.0.0.1 over one small fixture tree, for the browser tests:
#   webdav_servers.sh start STATE_DIR   apache2 (mod_dav_fs, Basic authentication, a Redirect
#                                       inside the share and one to the other server) and
#                                       rclone serve webdav; ports in STATE_DIR/*.port
#   webdav_servers.sh stop STATE_DIR    stops both
# User "dav", password "dav-secret-7"; both serve the tree under /dav.
set -euo pipefail
action=$1
state=$2
user=dav
password=dav-secret-7

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_port() {
  for _ in $(seq 1 300); do
    if python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$1)))" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

make_tree() {
  local root=$1/dav
  rm -rf "$1"
  mkdir -p "$root/sub/深层 目录" "$root/#recycle" "$root/资料 2026"
  printf '%%PDF-1.4\n%% fixture report\n%%%%EOF\n' > "$root/report.pdf"
  printf 'note\n' > "$root/#note.txt"
  printf '中文内容\n' > "$root/资料 2026/说明 文档.txt"
  printf 'inner\n' > "$root/sub/inner.txt"
  printf 'deep\n' > "$root/sub/深层 目录/deep.txt"
  printf '[Desktop Entry]\nType=Application\nName=x\nExec=false\n' > "$root/launch.desktop"
  printf '#!/bin/sh\nexit 1\n' > "$root/run.sh"
  printf 'trashed\n' > "$root/#recycle/old.txt"
  chmod -R a+rX "$1"
}

case "$action" in
  start)
    "$0" stop "$state" || true
    mkdir -p "$state"
    # Run as root, apache's workers are nobody, who may not pass the build folder's parents
    # (a clone in a private temporary folder): what they read and write sits under /tmp.
    srv=$(mktemp -d /tmp/larkbay-webdav.XXXXXX)
    chmod 755 "$srv"
    echo "$srv" > "$state/srv.path"
    make_tree "$srv/tree"
    apache_port=$(free_port)
    rclone_port=$(free_port)
    htpasswd -bc "$srv/htpasswd" "$user" "$password" > /dev/null 2>&1
    chmod 644 "$srv/htpasswd"
    mkdir -p "$srv/apache-run"
    chmod 777 "$srv/apache-run"
    run_as=""
    if [ "$(id -u)" -eq 0 ]; then run_as=$'User nobody\nGroup nogroup'; fi
    modules=/usr/lib/apache2/modules
    cat > "$state/apache.conf" <<CONF
ServerRoot "$srv/apache-run"
ServerName 127.0.0.1
Listen 127.0.0.1:$apache_port
PidFile "$srv/apache-run/apache.pid"
ErrorLog "$srv/apache-run/error.log"
Mutex file:$srv/apache-run default
$run_as
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule alias_module $modules/mod_alias.so
LoadModule mime_module $modules/mod_mime.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so
TypesConfig /dev/null
DavLockDB "$srv/apache-run/davlock"
Redirect 302 /dav/moved.pdf /dav/report.pdf
Redirect 302 /dav/elsewhere.pdf http://127.0.0.1:$rclone_port/dav/report.pdf
Alias /dav "$srv/tree/dav"
<Directory "$srv/tree/dav">
  Dav On
  AuthType Basic
  AuthName "dav"
  AuthUserFile "$srv/htpasswd"
  Require valid-user
</Directory>
CONF
    apache2 -f "$state/apache.conf" -k start
    rclone serve webdav "$srv/tree" --addr "127.0.0.1:$rclone_port" --user "$user" --pass "$password" \
      > "$state/rclone.log" 2>&1 &
    echo $! > "$state/rclone.pid"
    wait_port "$apache_port" || { echo "apache2 did not start"; cat "$srv/apache-run/error.log"; exit 1; }
    wait_port "$rclone_port" || { echo "rclone did not start"; cat "$state/rclone.log"; exit 1; }
    echo "$apache_port" > "$state/apache.port"
    echo "$rclone_port" > "$state/rclone.port"
    echo "WebDAV servers ready: apache2 on $apache_port, rclone on $rclone_port"
    ;;
  stop)
    if [ -f "$state/apache.conf" ]; then apache2 -f "$state/apache.conf" -k stop 2>/dev/null || true; fi
    if [ -f "$state/rclone.pid" ]; then kill "$(cat "$state/rclone.pid")" 2>/dev/null || true; fi
    rm -f "$state/rclone.pid" "$state/apache.port" "$state/rclone.port"
    if [ -f "$state/srv.path" ]; then
      srv=$(cat "$state/srv.path")
      case "$srv" in /tmp/larkbay-webdav.*) rm -rf "$srv" ;; esac
      rm -f "$state/srv.path"
    fi
    ;;
esac
