# A private S3 service for the tests and the benchmark: Ceph's gateway on free loopback ports, with
# its objects in memory. It needs no privileges and ends with the script that sources this file.

# start_s3_service. Exports TOVAK_S3_PORT, _USER, _PASSWORD, _CERTIFICATE and _KEY.
start_s3_service() {
  install_ceph
  s3_daemons=()
  s3_directory=
  trap stop_s3_service EXIT

  # Another program may take a port between its choice and its use.
  local attempt
  for attempt in 1 2 3; do
    stop_s3_service
    s3_directory=$(mktemp -d -t tovak-s3.XXXXXX)
    launch_ceph >"$s3_directory/start.log" 2>&1 && return
  done
  tail -n 20 "$s3_directory"/*.log >&2
  echo "The S3 service did not start." >&2
  return 1
}

stop_s3_service() {
  if ((${#s3_daemons[@]})); then
    { kill -KILL "${s3_daemons[@]}"; wait "${s3_daemons[@]}"; } 2>/dev/null || true
  fi
  s3_daemons=()
  [[ -z $s3_directory ]] || rm -rf "$s3_directory"
}

# Debian enables and starts what it installs. Only the programs are wanted here, so the services of
# the packages that this run brought in are switched off again.
install_ceph() {
  local package new=() units
  for package in ceph-common ceph-base ceph-mon ceph-osd radosgw; do
    is_installed "$package" || new+=("$package")
  done
  install_packages "${new[@]}" curl openssl
  ((${#new[@]})) && command -v systemctl >/dev/null || return 0

  units=$(dpkg --listfiles "${new[@]}" | sed -nE 's,.*/systemd/system/([^/@]+\.(service|target))$,\1,p')
  if ! { as_root systemctl --quiet disable $units &&
    { [[ ! -d /run/systemd/system ]] || as_root systemctl stop $units; }; } >>"$package_log" 2>&1; then
    echo "Switching off the services of ${new[*]} failed: $(last_error "$package_log") (see $package_log)"
    return 1
  fi
}

launch_ceph() {
  local monitor_port fsid
  monitor_port=$(free_port)
  fsid=$(</proc/sys/kernel/random/uuid)
  TOVAK_S3_PORT=$(free_port)
  TOVAK_S3_USER=$(openssl rand -hex 10)
  TOVAK_S3_PASSWORD=$(openssl rand -hex 20)
  TOVAK_S3_CERTIFICATE=$s3_directory/certificate.pem
  TOVAK_S3_KEY=$s3_directory/key.pem
  export TOVAK_S3_{PORT,USER,PASSWORD,CERTIFICATE,KEY}

  local -x CEPH_CONF=$s3_directory/ceph.conf
  ceph_configuration "$fsid" "$monitor_port" >"$CEPH_CONF"
  mkdir "$s3_directory"/{mon,osd} &&
    make_certificate &&
    monmaptool --create --fsid "$fsid" --addv a "[v2:127.0.0.1:$monitor_port]" "$s3_directory/map" &&
    ceph-mon --mkfs -i a --monmap "$s3_directory/map" &&
    start_daemon ceph-mon -i a &&
    await is_listening "$monitor_port" &&
    timeout 60 ceph osd create &&
    timeout 60 ceph-osd --mkfs -i 0 &&
    start_daemon ceph-osd -i 0 &&
    timeout 120 radosgw-admin user create --uid=tovak --display-name=tovak --max-buckets=0 \
      --access-key="$TOVAK_S3_USER" --secret-key="$TOVAK_S3_PASSWORD" >/dev/null &&
    start_daemon radosgw &&
    await curl --silent --fail --noproxy '*' --max-time 5 --cacert "$TOVAK_S3_CERTIFICATE" \
      "https://wasabisys.com.localhost:$TOVAK_S3_PORT/"
}

# The name passes for a Wasabi address, and libcurl resolves every *.localhost to loopback.
make_certificate() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc -days 30 \
    -subj /CN=wasabisys.com.localhost -addext subjectAltName=DNS:wasabisys.com.localhost \
    -out "$TOVAK_S3_CERTIFICATE" -keyout "$TOVAK_S3_KEY"
}

# The kernel ends the daemon should this script be killed before its trap can run.
start_daemon() {
  setpriv --pdeathsig KILL "$@" -d >"$s3_directory/$1.log" 2>&1 &
  s3_daemons+=($!)
}

# await COMMAND... Repeats it until it succeeds, the newest daemon dies or a minute is over.
await() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    kill -0 "${s3_daemons[-1]}" && ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

is_listening() {
  (: <>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Below the range from which the kernel numbers outgoing connections.
free_port() {
  local port
  while port=$((20000 + SRANDOM % 12000)) && is_listening "$port"; do :; done
  echo "$port"
}

# ceph_configuration FSID MONITOR_PORT
ceph_configuration() {
  cat <<EOF
[global]
fsid = $1
mon host = [v2:127.0.0.1:$2]
public addr = 127.0.0.1
cluster addr = 127.0.0.1
ms bind msgr1 = false
auth cluster required = none
auth service required = none
auth client required = none
# Without authentication there is no encrypted mode, which the gateway would insist on.
ms mon client mode = crc
ms client mode = crc

run dir = $s3_directory
crash dir = $s3_directory
keyring = /dev/null
admin socket = ""
log file = ""
mon cluster log to file = false

mon data = $s3_directory/mon
mon data avail crit = 0
paxos propose interval = 0.01
paxos min wait = 0.005

osd data = $s3_directory/osd
osd objectstore = memstore
memstore device bytes = 8G
osd crush chooseleaf type = 0
osd pool default size = 1
osd pool default pg num = 1
osd pool default pgp num = 1
osd pool default pg autoscale mode = off

rgw data = $s3_directory
rgw thread pool size = 64
rgw override bucket index max shards = 1
rgw frontends = beast tcp_nodelay=1 ssl_endpoint=127.0.0.1:$TOVAK_S3_PORT \
ssl_certificate=$TOVAK_S3_CERTIFICATE ssl_private_key=$TOVAK_S3_KEY
EOF
}
