#!/usr/bin/env bash
# The local service stack: every server the client needs, on 127.0.0.1 only.
#
#   scripts/local_stack.sh up [-- <client> [arguments...]]
#       Starts the stack, writes the client's configuration, prints "local stack: ready",
#       then runs the client with KQ_CONFIG_FILE pointing at that configuration and stops
#       the stack when the client ends (./run.sh does this). Without a client it serves
#       until it gets SIGINT or SIGTERM.
#   scripts/local_stack.sh stop
#       Stops a running stack (and its client) through the supervisor's recorded process id.
#   scripts/local_stack.sh status
#       Says whether a stack runs, and where its configuration is.
#
# The services, each a child in the foreground, in its own process group, recorded by
# process id and stopped by that id (never by name); each also gets SIGTERM from the
# kernel if this script dies without stopping it:
#   Kamailio     SIP registrar and proxy, secure WebSocket on 127.0.0.1:<base> path /ws,
#                the demo user as its subscriber, the echo extension routed to SIPp
#   rtpengine    media between the client's WebRTC leg and the echo's plain RTP
#   SIPp         the echo extension (number 600): answers and plays the caller's audio back
#   (any SIP softphone may register over UDP on 127.0.0.1:<base+1> as the second demo SIP
#   account, 102, to call the demo user on 101 and be called by it; see the README)
#   GraphQL      the back-end simulator over the client's schema and the demo seed; it
#                checks each request's access token against the provider's keys
#   OpenID       the OpenID Connect provider with the demo account and the public client
#                "velmora-agent-app" (PKCE S256, a loopback redirect http://127.0.0.1:<port>/
#                on any port); the client's sign-in page listens on <base+60>, so stacks
#                side by side (the tests') each have their own
#   media        the voicemail recordings, over TLS with the stack's certificate (conversions
#                only under signed links)
#   media-rest   uploads and their conversion to MP3, and the back end's speech (our own
#                program, tests/peers/media: built with the client); bearers are checked
#                against the OpenID provider's keys
#   STUN         coturn as a STUN server only, on 127.0.0.1: the client's ICE servers
#
# Settings (environment):
#   KQ_STACK_DIR        state folder (owner-only); default $XDG_STATE_HOME/kestrelio/local-stack
#   KQ_STACK_PORT_BASE  first port (default 19306, the secure WebSocket); the others follow it
#   KQ_DEMO_PASSWORD    the demo account's password (default: the one the README names)
#   KQ_STACK_START_TIMEOUT  seconds each service has to come up (default 30)
#   KQ_STACK_SCHEMA     the GraphQL schema served (default: the client's own, src/graphql/schema)
#   KQ_STACK_RTPENGINE_LOG_LEVEL  rtpengine's log level, 1-7 (default 5; 7 logs each packet's
#                       handling, ICE checks and DTLS steps included)
#   KQ_STACK_MEDIA_CONTROL_SECRET  tests only: opens the media service's /control/next to
#                       requests that carry it as "X-Control-Secret" (closed without it)
#
# A failure prints one line "local stack: <cause>" on standard error, stops whatever was
# started and exits: 3 a port is in use, 4 a stack runs already, 5 a package is missing,
# 6 a service did not come up in time, 1 anything else.
set -euo pipefail

# Servers such as Kamailio install into the sbin folders, which a normal user's login
# PATH leaves out; the user's own folders still come first.
PATH="${PATH:+$PATH:}/usr/local/sbin:/usr/sbin:/sbin"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
peers="$root/tests/peers"
schema="${KQ_STACK_SCHEMA:-$root/src/graphql/schema/schema.graphql}"

state="${KQ_STACK_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/kestrelio/local-stack}"
base="${KQ_STACK_PORT_BASE:-19306}"
timeout_s="${KQ_STACK_START_TIMEOUT:-30}"
demo_password="${KQ_DEMO_PASSWORD:-kestrelio-demo}"
echo_number=600
# The demo user's extension (as the demo data names it), and the second SIP account, for
# a softphone of the user's choice.
demo_extension=101
phone_user=102

say() { printf 'local stack: %s\n' "$*"; }
die() {
  local code="$1"
  shift
  printf 'local stack: %s\n' "$*" >&2
  exit "$code"
}

if ! [[ "$base" =~ ^[0-9]+$ ]] || [ "$base" -lt 1024 ] || [ "$base" -gt 65000 ]; then
  die 1 "KQ_STACK_PORT_BASE must be a number from 1024 to 65000, not \"$base\""
fi
rtpengine_log_level="${KQ_STACK_RTPENGINE_LOG_LEVEL:-5}"
if ! [[ "$rtpengine_log_level" =~ ^[1-7]$ ]]; then
  die 1 "KQ_STACK_RTPENGINE_LOG_LEVEL must be a log level from 1 to 7, not \"$rtpengine_log_level\""
fi
if ! [[ "$timeout_s" =~ ^[0-9]+$ ]] || [ "$timeout_s" -lt 1 ]; then
  die 1 "KQ_STACK_START_TIMEOUT must be a whole number of seconds"
fi
# The folder is written into Kamailio's configuration and a SQL file: plain characters only.
if [[ "$state" != /* || "$state" =~ [^A-Za-z0-9._/+@-] ]]; then
  die 1 "the state folder \"$state\" must be an absolute path of letters, digits and ._/+@- (set KQ_STACK_DIR)"
fi

wss_port=$base
sip_udp_port=$((base + 1))
sipp_port=$((base + 2))
ng_port=$((base + 3))
echo_media_port=$((base + 4))
graphql_port=$((base + 14))
oidc_port=$((base + 24))
media_port=$((base + 34))
media_rest_port=$((base + 35))
stun_port=$((base + 44))
redirect_port=$((base + 60))
rtp_min=$((base + 100))
rtp_max=$((base + 199))

# The media upload service is our own program, built with the client. Without a build
# the stack runs without it, and the client has no media service (recordings and files
# are then not uploaded).
media_peer="${KQ_MEDIA_PEER:-${KQ_BUILD:-$here/../build}/tests/peers/media/kq_media_peer}"
[ -x "$media_peer" ] || media_peer=""

run="$state/run"
logs="$state/logs"
lock="$state/lock"

# ---- stop and status -------------------------------------------------------------------

# Start time of a process (field 22 of /proc/<pid>/stat), to tell it from a later one
# that got the same id.
start_time() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $stat
  echo "${20}"
}

supervisor_pid() {
  local pid started
  [ -f "$run/supervisor" ] || return 1
  read -r pid started < "$run/supervisor" || return 1
  [ "$(start_time "$pid" 2>/dev/null)" = "$started" ] || return 1
  echo "$pid"
}

case "${1:-}" in
  stop)
    if pid="$(supervisor_pid)"; then
      kill -TERM "$pid"
      for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || { say "stopped"; exit 0; }
        sleep 0.1
      done
      die 1 "the stack (pid $pid) did not stop within 15 s"
    fi
    say "not running"
    exit 0
    ;;
  status)
    if pid="$(supervisor_pid)"; then
      say "running (pid $pid); client configuration $state/client.conf"
      exit 0
    fi
    say "not running"
    exit 1
    ;;
  up) shift ;;
  *)
    echo "usage: $0 up [-- <client> [arguments...]] | stop | status" >&2
    exit 2
    ;;
esac
if [ "${1:-}" = "--" ]; then shift; fi
client=("$@")

# ---- what must be installed -------------------------------------------------------------

need_command() {
  command -v "$1" >/dev/null 2>&1 || die 5 "missing package $2 (no command \"$1\"); install it with scripts/install-deps.sh"
}
need_command kamailio kamailio
need_command rtpengine rtpengine-daemon
need_command sipp sip-tester
need_command turnserver coturn
need_command node nodejs
need_command openssl openssl
need_command sqlite3 sqlite3
need_command python3 python3
need_command ss iproute2
need_command setpriv util-linux
need_command setsid util-linux
need_command flock util-linux
modules=/usr/lib/x86_64-linux-gnu/kamailio/modules
for pair in websocket.so:kamailio-websocket-modules tls.so:kamailio-tls-modules db_sqlite.so:kamailio-sqlite-modules \
            auth_db.so:kamailio rtpengine.so:kamailio; do
  [ -f "$modules/${pair%%:*}" ] || die 5 "missing package ${pair##*:} (no $modules/${pair%%:*}); install it with scripts/install-deps.sh"
done
[ -d "$peers/node_modules/@aws-amplify/amplify-appsync-simulator" ] ||
  die 5 "missing npm package @aws-amplify/amplify-appsync-simulator in tests/peers; install it with scripts/install-npm-peers.sh"
[ -d "$peers/oidc/node_modules/oidc-provider" ] ||
  die 5 "missing npm package oidc-provider in tests/peers/oidc; install it with scripts/install-npm-peers.sh"
[ -f "$schema" ] || die 1 "the GraphQL schema $schema is missing"

# ---- one stack per state folder --------------------------------------------------------

umask 077
mkdir -p "$state"
chmod 700 "$state"
exec 9>"$lock"
if ! flock -n 9; then
  other="$(supervisor_pid || echo unknown)"
  die 4 "a local stack runs already (pid $other, started by ./run.sh or scripts/local_stack.sh); use its client, or stop it with Ctrl+C in its terminal or scripts/local_stack.sh stop"
fi

# ---- ports -----------------------------------------------------------------------------

port_owner() {
  ss -H -lnp -"$1" "sport = :$2" 2>/dev/null | grep -o 'users:(("[^"]*",pid=[0-9]*' | head -1 |
    sed -e 's/users:(("\([^"]*\)",pid=\([0-9]*\)/ by \1 (pid \2)/'
}
check_port() {
  local proto="$1" port="$2" what="$3"
  if [ -n "$(ss -H -ln -"$proto" "sport = :$port" 2>/dev/null)" ]; then
    local flag=tcp
    [ "$proto" = u ] && flag=udp
    die 3 "port $port/$flag ($what) is in use$(port_owner "$proto" "$port"); stop that program or move the stack with KQ_STACK_PORT_BASE"
  fi
}
check_port t "$wss_port" "Kamailio, SIP over secure WebSocket"
check_port u "$sip_udp_port" "Kamailio, SIP over UDP to the echo extension"
check_port u "$sipp_port" "SIPp, the echo extension"
check_port u "$ng_port" "rtpengine control"
for p in $(seq "$echo_media_port" $((echo_media_port + 3))); do check_port u "$p" "SIPp, the echo extension's media"; done
check_port t "$graphql_port" "the GraphQL simulator"
check_port t "$oidc_port" "the OpenID Connect provider"
check_port t "$media_port" "the recordings"
check_port t "$media_rest_port" "the media upload service"
check_port u "$stun_port" "the STUN server"
check_port t "$redirect_port" "the client's sign-in redirect"

# ---- processes -------------------------------------------------------------------------

names=()
pids=()
starts=()

stop_all() {
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid="${pids[$i]}"
    # Only a process that is still the one started here (same id, same start time).
    [ "$(start_time "$pid" 2>/dev/null)" = "${starts[$i]}" ] || continue
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid="${pids[$i]}"
    for _ in $(seq 1 100); do
      [ "$(start_time "$pid" 2>/dev/null)" = "${starts[$i]}" ] || break
      # A zombie child is gone but for its exit status.
      [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] && break
      sleep 0.1
    done
    if [ "$(start_time "$pid" 2>/dev/null)" = "${starts[$i]}" ] &&
       [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]; then
      kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    fi
    # Workers left in the service's process group (Kamailio's) go with it.
    if pgrep -g "$pid" >/dev/null 2>&1; then
      kill -KILL -- "-$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  rm -f "$run/supervisor" "$run/pids"
}

on_exit() {
  local rc=$?
  trap - EXIT INT TERM
  stop_all
  exit "$rc"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a service in its own process group with its output in a log file; the kernel
# sends it SIGTERM when this script ends, however it ends.
launch() {
  local name="$1" log="$2"
  shift 2
  (
    exec 9>&-
    exec setsid setpriv --pdeathsig TERM -- "$@"
  ) >"$log" 2>&1 <"${launch_stdin:-/dev/null}" &
  local pid=$!
  local started
  started="$(start_time "$pid")" || started=gone
  names+=("$name")
  pids+=("$pid")
  starts+=("$started")
  echo "$name $pid $started" >>"$run/pids"
}

# What a message calls each service.
label() {
  case "$1" in
    kamailio) echo "Kamailio" ;;
    rtpengine) echo "rtpengine" ;;
    sipp) echo "SIPp (the echo extension)" ;;
    graphql) echo "the GraphQL simulator" ;;
    oidc) echo "the OpenID Connect provider" ;;
    media) echo "the recordings server" ;;
    media-rest) echo "the media upload service" ;;
    stun) echo "the STUN server (coturn)" ;;
    session-bus) echo "the session bus" ;;
    keyring) echo "gnome-keyring" ;;
    *) echo "$1" ;;
  esac
}

alive() {
  local i="$1"
  [ "$(start_time "${pids[$i]}" 2>/dev/null)" = "${starts[$i]}" ] &&
    [ "$(awk '{print $3}' "/proc/${pids[$i]}/stat" 2>/dev/null)" != Z ]
}

# Waits until "$@" succeeds, while service number $1 lives.
wait_for() {
  local i="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + timeout_s))
  while ! "$@" >/dev/null 2>&1; do
    if ! alive "$i"; then
      # Another program took a port between the check and the start.
      if grep -qiE 'address already in use|EADDRINUSE|already in use' "$logs/${names[$i]}.log" 2>/dev/null; then
        die 3 "$(label "${names[$i]}") could not open its port, in use by another program: $(last_words "$i")"
      fi
      die 1 "$(label "${names[$i]}") stopped while starting: $(last_words "$i")"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      die 6 "$(label "${names[$i]}") did not come up within ${timeout_s} s ($what); its log: $logs/${names[$i]}.log"
    fi
    sleep 0.2
  done
}

# The line of a service's log that says why it failed, or its last line.
last_words() {
  local log="$logs/${names[$1]}.log" line
  line="$(grep -m1 -iE 'error|refus|cannot|failed|invalid|unknown' "$log" 2>/dev/null || true)"
  [ -n "$line" ] || line="$(tail -n 1 "$log" 2>/dev/null || true)"
  printf '%s (log: %s)' "${line:0:300}" "$log"
}

tcp_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
udp_bound() { [ -n "$(ss -H -lnu "sport = :$1" 2>/dev/null)" ]; }
log_has() { grep -q -- "$2" "$logs/$1.log" 2>/dev/null; }

# ---- state: CA, certificates, secrets --------------------------------------------------

rm -rf "$run"
mkdir -p "$run" "$logs" "$state/ca" "$state/secrets"
echo "$$ $(start_time $$)" >"$run/supervisor"

openssl_quiet() { openssl "$@" >/dev/null 2>&1; }
ca="$state/ca"
if [ ! -s "$ca/ca.crt" ] || [ ! -s "$ca/ca.key" ] || ! openssl_quiet x509 -checkend 2592000 -noout -in "$ca/ca.crt"; then
  # Limited to the loopback names: the client trusts this CA, so a copy of its key must
  # not be able to vouch for any other host.
  openssl_quiet req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$ca/ca.key" -out "$ca/ca.crt" -days 3650 -subj "/CN=Kestrelio local stack CA" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "nameConstraints=critical,permitted;IP:127.0.0.0/255.0.0.0,permitted;DNS:localhost" ||
    die 1 "openssl could not make the stack's CA in $ca"
  rm -f "$ca/server.crt"
fi
if [ ! -s "$ca/server.crt" ] || ! openssl_quiet x509 -checkend 86400 -noout -in "$ca/server.crt"; then
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=critical,CA:FALSE\n' \
    >"$ca/server.ext"
  { openssl_quiet req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$ca/server.key" \
      -out "$ca/server.csr" -subj "/CN=localhost" &&
    openssl_quiet x509 -req -in "$ca/server.csr" -CA "$ca/ca.crt" -CAkey "$ca/ca.key" -CAcreateserial \
      -out "$ca/server.crt" -days 365 -extfile "$ca/server.ext"; } ||
    die 1 "openssl could not issue the server certificate in $ca"
fi
chmod 600 "$ca"/*.key
chmod 644 "$ca/ca.crt"

secret() {
  local file="$state/secrets/$1"
  if [ ! -s "$file" ]; then
    openssl rand -base64 32 | tr -d '\n/+=' | cut -c1-32 >"$file"
  fi
  cat "$file"
}
sip_password="$(secret sip_password)"
phone_password="$(secret phone_password)"
api_key="$(secret graphql_api_key)"

# ---- Kamailio --------------------------------------------------------------------------

render() {
  sed -e "s|@RUNTIME_DIR@|$run|g" -e "s|@DOMAIN@|127.0.0.1|g" -e "s|@UDP_PORT@|$sip_udp_port|g" \
      -e "s|@WS_PORT@|0|g" -e "s|@WSS_PORT@|$wss_port|g" -e "s|@SIPP_PORT@|$sipp_port|g" \
      -e "s|@SIPP_PORT_2@|$sipp_port|g" -e "s|@RTPENGINE_PORT@|$ng_port|g" -e "s|@ECHO_NUMBER@|$echo_number|g" \
      -e "s|@DEMO_EXTENSION@|$demo_extension|g" -e "s|@DEMO_USER@|demo|g" \
      "$peers/kamailio/$1" >"$run/$1"
}
render kamailio.cfg
render tls.cfg
cp "$ca/server.crt" "$ca/server.key" "$run/"
{ cat "$peers/kamailio/subscriber.sql"
  echo "INSERT INTO subscriber (username, domain, password) VALUES ('demo', '127.0.0.1', '$sip_password');"
  echo "INSERT INTO subscriber (username, domain, password) VALUES ('$phone_user', '127.0.0.1', '$phone_password');"
} | sqlite3 "$run/subscriber.sqlite" || die 1 "sqlite3 could not write Kamailio's subscriber table"

# ---- demo data and the provider's account ----------------------------------------------

KQ_STACK_SIP_PASSWORD="$sip_password" KQ_DEMO_PASSWORD="$demo_password" \
  KQ_STACK_WSS_URL="wss://127.0.0.1:$wss_port/ws" KQ_STACK_MEDIA_URL="https://127.0.0.1:$media_port" \
  KQ_STACK_ECHO_NUMBER="$echo_number" KQ_STACK_SPEAK_TOOL="$media_peer" KQ_STACK_MEDIA_FOLDER="$run/media" \
  node "$here/local_stack/demo_data.js" "$peers/appsync/seed.json" "$run" "$state/secrets/oidc_keys.json" \
  2>"$logs/demo_data.log" || die 1 "the demo data could not be written: $(head -c 300 "$logs/demo_data.log")"

# ---- start ------------------------------------------------------------------------------

: >"$run/pids"
# Each socket is read by one thread (its own poller): with the shared poller two threads
# can take two datagrams of one DTLS flight and handle them in swapped order, and OpenSSL
# drops a ChangeCipherSpec that comes before the handshake message it follows, so the
# handshake then waits a whole retransmission time-out (1 s) for the flight again.
launch rtpengine "$logs/rtpengine.log" rtpengine --config-file=none --foreground --table=-1 \
  --interface=127.0.0.1 --listen-ng="127.0.0.1:$ng_port" --port-min="$rtp_min" --port-max="$rtp_max" \
  --poller-per-thread --log-stderr --log-level="$rtpengine_log_level"
i_rtpengine=$((${#pids[@]} - 1))

launch kamailio "$logs/kamailio.log" kamailio -f "$run/kamailio.cfg" -DD -E -Y "$run" -P "$run/kamailio.pid" \
  -w "$run" -m 64 -M 8 -A WITH_RTPENGINE -A WITH_ECHO -A WITH_PHONE_ALIAS -A WITHOUT_PLAIN_WS
i_kamailio=$((${#pids[@]} - 1))

launch sipp "$logs/sipp.log" sipp -sf "$peers/sipp/uas_echo.xml" -i 127.0.0.1 -p "$sipp_port" \
  -mi 127.0.0.1 -mp "$echo_media_port" -rtp_echo -nostdin -trace_err -error_file "$logs/sipp_errors.log" \
  -trace_msg -message_file "$logs/sipp_messages.log"
i_sipp=$((${#pids[@]} - 1))

# Its grants and tokens outlive a restart (a signed-in client stays signed in).
launch oidc "$logs/oidc.log" node "$peers/oidc/server.js" --port="$oidc_port" --host-name=localhost \
  --accounts="$run/accounts.json" --store="$state/secrets/oidc_store.json"
i_oidc=$((${#pids[@]} - 1))

# Monitoring legs: an answered initiateMWB rings the demo user with a SIPp caller through
# Kamailio (tests/peers/appsync/mwb_legs.js) streaming a tone (G.711, which rtpengine turns
# into Opus for the client; no raw socket, so it plays for a normal user), which stopMWB
# ends; each leg's messages go to the logs.
mwb_leg_options=(--mwb-leg-to="127.0.0.1:$sip_udp_port" --mwb-leg-user=demo --mwb-leg-log-dir="$logs")
if /usr/bin/python3 "$here/local_stack/make_tone_pcmu.py" "$run/mwb_tone.pcmu" 10 440 2>"$logs/mwb_tone.log"; then
  mwb_leg_options+=(--mwb-leg-tone="$run/mwb_tone.pcmu")
else
  say "monitoring legs play no tone: $(head -c 200 "$logs/mwb_tone.log")"
fi

# As the service does, every resolver checks the access token ("x-access-token") against
# the provider's keys.
KQ_APPSYNC_API_KEY="$api_key" launch graphql "$logs/graphql.log" node "$peers/appsync/server.js" "$schema" \
  --seed="$run/seed.json" --port="$graphql_port" --issuer="http://localhost:$oidc_port" "${mwb_leg_options[@]}"
i_graphql=$((${#pids[@]} - 1))

# The media service's links are signed with a secret of this start (the links of an
# earlier start are refused, as expired ones would be); both servers of the folder check them.
media_link_secret="$(openssl rand -hex 32)"

# Over TLS with the stack's certificate: the client plays and saves https links only.
KQ_MEDIA_LINK_SECRET="$media_link_secret" launch media "$logs/media.log" python3 "$here/local_stack/https_media.py" \
  "$run/media" "$media_port" "$run/server.crt" "$run/server.key"
i_media=$((${#pids[@]} - 1))

# Uploads land in the recordings' folder, so what the back end links to is served there too.
# As the service does, it takes only the provider's access tokens as bearers. Its test
# controls are open only to a test that started the stack with KQ_STACK_MEDIA_CONTROL_SECRET.
if [ -n "$media_peer" ]; then
  KQ_MEDIA_LINK_SECRET="$media_link_secret" KQ_MEDIA_CONTROL_SECRET="${KQ_STACK_MEDIA_CONTROL_SECRET:-}" \
    launch media-rest "$logs/media_rest.log" "$media_peer" --folder="$run/media" --port="$media_rest_port" \
    --cert="$run/server.crt" --key="$run/server.key" --issuer="http://localhost:$oidc_port"
  i_media_rest=$((${#pids[@]} - 1))
fi

# STUN over UDP only (no relay, no credentials), no configuration file, no CLI, TCP or
# TLS listeners, its log on standard output.
launch stun "$logs/stun.log" turnserver -n --stun-only --listening-ip 127.0.0.1 --listening-port "$stun_port" \
  --no-tcp --no-tls --no-dtls --no-cli --no-rfc5780 --no-software-attribute --relay-threads 1 --log-file stdout \
  --simple-log --pidfile "$run/turnserver.pid"
i_stun=$((${#pids[@]} - 1))

wait_for "$i_rtpengine" "control port $ng_port/udp" node "$here/local_stack/probe.js" ng "$ng_port"
wait_for "$i_kamailio" "secure WebSocket port $wss_port" eval 'tcp_open "$wss_port" && log_has kamailio "main(): processes"'
wait_for "$i_sipp" "port $sipp_port/udp" udp_bound "$sipp_port"
wait_for "$i_oidc" "its discovery document" node "$here/local_stack/probe.js" http \
  "http://127.0.0.1:$oidc_port/.well-known/openid-configuration"
wait_for "$i_graphql" "port $graphql_port" log_has graphql "^graphql $graphql_port "
wait_for "$i_graphql" "a query answered" env KQ_GRAPHQL_API_KEY="$api_key" \
  node "$here/local_stack/probe.js" graphql "http://127.0.0.1:$graphql_port/graphql"
wait_for "$i_media" "the recording" env KQ_PROBE_CA="$ca/ca.crt" node "$here/local_stack/probe.js" http \
  "https://127.0.0.1:$media_port/voicemail.wav"
if [ -n "$media_peer" ]; then
  wait_for "$i_media_rest" "port $media_rest_port" log_has media_rest "^media-rest $media_rest_port"
fi
wait_for "$i_stun" "a binding answered on $stun_port/udp" node "$here/local_stack/probe.js" stun "$stun_port"

# ---- a session bus for the client's secure storage --------------------------------------

# The client keeps its token in the Secret Service of the desktop session. Without a
# session bus (a console login, ssh, a bare X server) it gets a private one, with a
# keyring kept in the state folder and unlocked by a password made at the first start.
if [ "${#client[@]}" -gt 0 ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  need_command dbus-daemon dbus-daemon
  need_command dbus-send dbus-bin
  need_command gnome-keyring-daemon gnome-keyring
  launch session-bus "$logs/session-bus.log" dbus-daemon --session --nofork --print-address=1
  i_bus=$((${#pids[@]} - 1))
  wait_for "$i_bus" "its address" grep -q '^unix:' "$logs/session-bus.log"
  DBUS_SESSION_BUS_ADDRESS="$(grep -m1 '^unix:' "$logs/session-bus.log")"
  export DBUS_SESSION_BUS_ADDRESS
  mkdir -p "$state/keyring"
  secret keyring_password >/dev/null
  HOME="$state/keyring" XDG_DATA_HOME="$state/keyring" launch_stdin="$state/secrets/keyring_password" \
    launch keyring "$logs/keyring.log" gnome-keyring-daemon --foreground --components=secrets --unlock
  i_keyring=$((${#pids[@]} - 1))
  login_unlocked() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' &&
      dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets/collection/login \
        org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null |
      grep -q 'boolean false'
  }
  wait_for "$i_keyring" "an unlocked login keyring" login_unlocked
fi

# ---- the client's configuration --------------------------------------------------------

conf="$state/client.conf"
cat >"$conf.new" <<EOF
# The client's settings for the local stack, written by scripts/local_stack.sh at every
# start. ./run.sh hands this file to the client as KQ_CONFIG_FILE.
KQ_OIDC_BASE_URL=http://localhost:$oidc_port
KQ_OIDC_CLIENT_ID=velmora-agent-app
KQ_OIDC_REDIRECT_URI=http://127.0.0.1:$redirect_port/
KQ_ALLOW_INSECURE_TRANSPORTS=1
KQ_GRAPHQL_URL=http://127.0.0.1:$graphql_port/graphql
KQ_GRAPHQL_REALTIME_URL=ws://127.0.0.1:$graphql_port/graphql/realtime
KQ_GRAPHQL_API_KEY=$api_key
KQ_SIP_WEBSOCKET_URL=wss://127.0.0.1:$wss_port/ws
# The media relay listens on the loopback only, which media does not gather on unless told.
KQ_MEDIA_LOCAL_ADDRESSES=127.0.0.1
# The stack's own STUN server: nothing on the way to the internet to wait for.
KQ_ICE_SERVERS=stun:127.0.0.1:$stun_port
KQ_TRUSTED_CA_FILE=$ca/ca.crt
# Every service is on this machine: the network counts as up when the loopback answers.
KQ_NETWORK_PROBE_HOST=localhost
EOF
if [ -n "$media_peer" ]; then
  echo "KQ_MEDIA_URL=https://127.0.0.1:$media_rest_port" >>"$conf.new"
fi
mv "$conf.new" "$conf"

say "ready: Kamailio wss://127.0.0.1:$wss_port/ws and udp 127.0.0.1:$sip_udp_port (a softphone registers there as $phone_user, password in $state/secrets/phone_password, and calls the demo user on $demo_extension), echo extension $echo_number, GraphQL http://127.0.0.1:$graphql_port/graphql, OpenID http://localhost:$oidc_port, STUN stun:127.0.0.1:$stun_port; sign in as \"demo\" (password: see the README); client configuration $conf"

# ---- serve ------------------------------------------------------------------------------

client_pid=""
if [ "${#client[@]}" -gt 0 ] && [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  # Not turned off for the user: the sandbox is what keeps a web page away from the system.
  say "the sign-in page's web engine does not run as root with its sandbox on; start ./run.sh as a normal user (or, knowingly, with QTWEBENGINE_DISABLE_SANDBOX=1)"
fi
if [ "${#client[@]}" -gt 0 ]; then
  (
    exec 9>&-
    export KQ_CONFIG_FILE="$conf"
    exec setpriv --pdeathsig TERM -- "${client[@]}"
  ) &
  client_pid=$!
  # Ctrl+C and SIGTERM end the client first; its exit then ends the stack.
  trap 'kill -TERM "$client_pid" 2>/dev/null || true' INT TERM
fi

while :; do
  if [ -n "$client_pid" ] && ! kill -0 "$client_pid" 2>/dev/null; then
    rc=0
    wait "$client_pid" || rc=$?
    exit "$rc"
  fi
  for i in "${!pids[@]}"; do
    if ! alive "$i"; then
      [ -n "$client_pid" ] && kill -TERM "$client_pid" 2>/dev/null
      die 1 "$(label "${names[$i]}") stopped unexpectedly: $(last_words "$i")"
    fi
  done
  # Without the lock: a sleep outliving the script would hold it a moment longer.
  sleep 1 9>&- &
  wait $! || true
done
