#!/bin/bash
# The anchor benchmark of nuvro-relay: the same stream through nginx's RTMP module and
# through nuvro-relay, 1 publisher and 64 subscribers each, measured on the relay process
# alone: CPU seconds per delivered GB and resident memory per subscriber, as ratios
# nuvro-relay / nginx. Bench only; installs nothing.
#
#   bench/relay/anchor/run-anchor.sh BUILD_DIR [SECONDS]
#   taskset -c 8-11 bench/relay/anchor/run-anchor.sh BUILD_DIR   # pinned: both relays and
#                                    # their peers inherit the same cores
#
# SECONDS is the fixture's length (default 30). Everything the run makes (fixture, nginx
# prefix, relay home, logs) lives in one temporary folder, removed at the end; every
# process the run starts is ended by its process id, also on an error or an interrupt.
set -u

BUILD=${1:?usage: run-anchor.sh BUILD_DIR [SECONDS]}
SECONDS_LONG=${2:-30}
SUBS=64
LEAD=2   # seconds the publisher runs before the subscribers come
LEAD_SKIP=0.5  # of which the first are its connection, left out of the lead's CPU

RELAY=$BUILD/media/relay/nuvro-relay/nuvro-relay
PEERS=$BUILD/bench/relay/bench_relay_anchor_peers

missing=
for tool in nginx ffmpeg ffprobe python3; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
RTMP_SO=
for so in /usr/lib/nginx/modules/ngx_rtmp_module.so /usr/share/nginx/modules/ngx_rtmp_module.so; do
    [ -f "$so" ] && RTMP_SO=$so && break
done
[ -n "$RTMP_SO" ] || missing="$missing ngx_rtmp_module.so"
if [ -n "$missing" ]; then
    echo "run-anchor: missing:$missing" >&2
    echo "install them (as root): apt-get install -y nginx libnginx-mod-rtmp ffmpeg python3" >&2
    exit 1
fi
if [ ! -x "$RELAY" ] || [ ! -x "$PEERS" ]; then
    echo "run-anchor: build first: ninja -C $BUILD nuvro-relay bench_relay_anchor_peers" >&2
    exit 1
fi

DIR=$(mktemp -d /tmp/nuvro-anchor-XXXXXX)
# Ends the processes this run started that are still running (the shell's own background
# jobs, by process id) and removes the folder.
cleanup() {
    local pids
    for _ in 1 2; do   # an ffmpeg blocked on its input stops on the second signal
        pids=$(jobs -p)
        [ -n "$pids" ] && kill -TERM $pids 2>/dev/null && sleep 0.5
    done
    wait
    rm -rf "$DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The relay process's CPU seconds so far (utime + stime, fields 14 and 15 of its stat; the
# fields are counted after the parenthesised name).
proc_cpu() {
    sed 's/.*) //' "/proc/$1/stat" |
        awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f\n", ($12 + $13) / hz }'
}
proc_rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# The run time of each thread in nanoseconds ("TID NS", the first field of its schedstat),
# and the CPU s per s between two such snapshots over the threads present in both: precise
# over the short lead, where clock ticks would count in 10 ms steps.
proc_threads_ns() {
    for t in /proc/"$1"/task/*; do
        echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)"
    done
}
threads_cpu_per_s() {
    awk -v s="$3" 'NR == FNR { a[$1] = $2; next } ($1 in a) { d += $2 - a[$1] }
        END { printf "%.4f", d / 1e9 / s }' "$1" "$2"
}

# Samples VmRSS every 100 ms into a file until stopped; the peak is what the relay held
# with its subscribers.
start_sampler() {
    (while [ -e "/proc/$1" ]; do proc_rss "$1"; sleep 0.1; done) >"$2" 2>/dev/null &
    SAMPLER=$!
}
stop_sampler() {
    kill "$SAMPLER" 2>/dev/null
    wait "$SAMPLER" 2>/dev/null
    sort -n "$1" | tail -1
}

# The fixture: a moving test pattern with a tone, H.264 at 2 Mbit/s, 25 fps, a key frame
# every 2 s (50 frames, no scene-cut keys), AAC audio, in FLV.
FIXTURE=$DIR/fixture.flv
echo "run-anchor: making a ${SECONDS_LONG} s fixture"
if ! ffmpeg -hide_banner -loglevel error -nostdin -y \
        -f lavfi -i "testsrc2=size=1280x720:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
        -t "$SECONDS_LONG" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
        -b:v 2M -maxrate 2M -bufsize 2M -g 50 -keyint_min 50 -sc_threshold 0 \
        -c:a aac -b:a 128k -f flv "$FIXTURE"; then
    echo "run-anchor: ffmpeg could not make the fixture" >&2
    exit 1
fi
# Its packets as our publisher sends them: kind, decoding time in ms, size, key flag.
PACKETS=$DIR/packets.txt
ffprobe -v error -show_entries packet=codec_type,dts_time,size,flags -of compact=p=0 "$FIXTURE" |
    awk -F'|' '{
        for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
        printf "%s %d %d %d\n", f["codec_type"], f["dts_time"] * 1000 + 0.5, f["size"], f["flags"] ~ /K/
    }' >"$PACKETS"
read -r NPACKETS FIXTURE_BYTES < <(awk '{ n++; b += $3 } END { print n, b }' "$PACKETS")
echo "run-anchor: $NPACKETS packets, $FIXTURE_BYTES payload bytes"

# One side's measurement of the relay with process id $1. The publisher ($2, a function run
# in the background) runs LEAD seconds alone; then the relay's RSS and CPU are read, the
# subscribers are started ($3), and once the publisher has ended and 1 s has passed for the
# last bytes, the CPU is read again and the subscribers are ended ($4). Sets CPU, RSS0, RSS_PEAK, and LEAD_CPU, the CPU
# seconds per second the relay took with the publisher alone.
measure() {
    local relay_pid=$1 publish=$2 start_subs=$3 end_subs=$4
    $publish &
    local pub=$!
    # The lead's CPU leaves out the publisher's connection and handshake (the first
    # LEAD_SKIP seconds): what the relay costs while a publisher alone keeps sending.
    sleep "$LEAD_SKIP"
    proc_threads_ns "$relay_pid" >"$DIR/lead0.txt"
    sleep "$(awk -v a="$LEAD" -v b="$LEAD_SKIP" 'BEGIN { print a - b }')"
    RSS0=$(proc_rss "$relay_pid")
    local cpu0
    cpu0=$(proc_cpu "$relay_pid")
    proc_threads_ns "$relay_pid" >"$DIR/lead1.txt"
    LEAD_CPU=$(threads_cpu_per_s "$DIR/lead0.txt" "$DIR/lead1.txt" \
        "$(awk -v a="$LEAD" -v b="$LEAD_SKIP" 'BEGIN { print a - b }')")
    start_sampler "$relay_pid" "$DIR/rss.txt"
    $start_subs
    wait "$pub" || echo "run-anchor: the publisher ended with an error" >&2
    sleep 1
    CPU=$(awk -v a="$cpu0" -v b="$(proc_cpu "$relay_pid")" 'BEGIN { printf "%.2f", b - a }')
    RSS_PEAK=$(stop_sampler "$DIR/rss.txt")
    $end_subs
}

# ---- nginx with the RTMP module ----
NGINX_PORT=$(free_port)
mkdir -p "$DIR/nginx/logs"
cat >"$DIR/nginx/nginx.conf" <<EOF
load_module $RTMP_SO;
daemon off;
master_process off;
worker_processes 1;
pid $DIR/nginx/nginx.pid;
error_log $DIR/nginx/logs/error.log;
events { worker_connections 1024; }
rtmp { server { listen 127.0.0.1:$NGINX_PORT; application live { live on; } } }
EOF
nginx -p "$DIR/nginx" -c "$DIR/nginx/nginx.conf" &
NGINX=$!
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for _ in $(seq 50); do
    listening "$NGINX_PORT" && break
    sleep 0.1
done
if ! listening "$NGINX_PORT"; then
    echo "run-anchor: nginx is not listening on port $NGINX_PORT:" >&2
    cat "$DIR/nginx/logs/error.log" >&2
    exit 1
fi
URL=rtmp://127.0.0.1:$NGINX_PORT/live/s

nginx_publish() {
    exec ffmpeg -hide_banner -loglevel error -nostdin -re -i "$FIXTURE" -c copy -f flv "$URL"
}
NGINX_SUBS=()
nginx_subs() {
    for i in $(seq "$SUBS"); do
        ffmpeg -hide_banner -nostdin -nostats -i "$URL" -c copy -f null - 2>"$DIR/sub-$i.log" &
        NGINX_SUBS+=("$!")
    done
}
# nginx keeps its players open after the publisher left. An ffmpeg blocked on its input
# stops on the second signal only, after printing what it received.
nginx_end_subs() {
    kill -INT "${NGINX_SUBS[@]}" 2>/dev/null
    sleep 0.5
    kill -INT "${NGINX_SUBS[@]}" 2>/dev/null
    for pid in "${NGINX_SUBS[@]}"; do wait "$pid" 2>/dev/null; done
}

echo "run-anchor: nginx on port $NGINX_PORT, $SUBS ffmpeg subscribers"
measure "$NGINX" nginx_publish nginx_subs nginx_end_subs
NGINX_CPU=$CPU NGINX_RSS0=$RSS0 NGINX_RSS=$RSS_PEAK NGINX_LEAD=$LEAD_CPU
# Delivered: the payload sizes ffmpeg reports per subscriber ("video:NkB audio:NkB", kB of
# 1024 bytes), i.e. the media the subscribers received, without RTMP framing.
read -r NGINX_COUNTED NGINX_BYTES < <(cat "$DIR"/sub-*.log |
    sed -n 's/^video:\([0-9]*\)kB audio:\([0-9]*\)kB.*/\1 \2/p' |
    awk '{ n++; b += ($1 + $2) * 1024 } END { print n + 0, b + 0 }')
kill -TERM "$NGINX"
wait "$NGINX"

# ---- nuvro-relay ----
NUVRO_PORT=$(free_port)
HOME_DIR=$DIR/relay
mkdir -p "$HOME_DIR/conf"
echo "9905 127.0.0.1 9900 local_vtdu - $NUVRO_PORT" >"$HOME_DIR/conf/vtdu_config.ini"
printf '[Relay]\nCcs=0\nWatchdogPort=9\n' >"$HOME_DIR/conf/nuvro-relay.ini"
"$RELAY" --home "$HOME_DIR" >"$DIR/relay.out" 2>"$DIR/relay.err" &
NUVRO=$!
for _ in $(seq 100); do
    grep -q listening "$DIR/relay.out" && break
    sleep 0.1
done
if ! grep -q listening "$DIR/relay.out"; then
    echo "run-anchor: nuvro-relay is not listening:" >&2
    cat "$DIR/relay.out" "$DIR/relay.err" >&2
    exit 1
fi

nuvro_publish() { exec "$PEERS" publish "$NUVRO_PORT" "$PACKETS"; }
nuvro_subs() {
    "$PEERS" subscribe "$NUVRO_PORT" "$SUBS" >"$DIR/nuvro-subs.out" &
    NUVRO_SUBS=$!
}
# The relay closes its subscribers when the publisher's link ends; the peers' process then
# prints what they received.
nuvro_end_subs() { wait "$NUVRO_SUBS"; }

echo "run-anchor: nuvro-relay on port $NUVRO_PORT, $SUBS raw subscribers"
measure "$NUVRO" nuvro_publish nuvro_subs nuvro_end_subs
NUVRO_CPU=$CPU NUVRO_RSS0=$RSS0 NUVRO_RSS=$RSS_PEAK NUVRO_LEAD=$LEAD_CPU
# Delivered: the media payload bytes the raw subscribers counted (headers left out, so both
# sides count the same media).
read -r NUVRO_COUNTED NUVRO_BYTES < <(awk '{ print $2, $4 }' "$DIR/nuvro-subs.out")
kill -TERM "$NUVRO"
wait "$NUVRO"

LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
awk -v subs="$SUBS" -v load="$LOAD" \
    -v nl="$NGINX_LEAD" -v ul="$NUVRO_LEAD" \
    -v nc="$NGINX_CPU" -v nb="$NGINX_BYTES" -v nn="$NGINX_COUNTED" -v nr0="$NGINX_RSS0" -v nr="$NGINX_RSS" \
    -v uc="$NUVRO_CPU" -v ub="$NUVRO_BYTES" -v un="$NUVRO_COUNTED" -v ur0="$NUVRO_RSS0" -v ur="$NUVRO_RSS" '
    function perGB(cpu, bytes) { return bytes > 0 ? cpu / (bytes / 1e9) : 0 }
    function row(name, n, bytes, cpu, r0, r) {
        printf "%-12s %11d %12.1f %7.2f %9.2f %10d %10d %10.1f\n", name, n, bytes / 1e6, cpu,
               perGB(cpu, bytes), r0, r, (r - r0) / subs
    }
    function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "n/a" }
    BEGIN {
        printf "%-12s %11s %12s %7s %9s %10s %10s %10s\n", "relay", "subscribers", "delivered MB",
               "CPU s", "CPU s/GB", "RSS0 KiB", "RSS KiB", "KiB/sub"
        row("nginx-rtmp", nn, nb, nc, nr0, nr)
        row("nuvro-relay", un, ub, uc, ur0, ur)
        printf "ratios nuvro-relay / nginx: CPU s/GB %s, RSS per subscriber %s (expected <= 2)\n",
               ratio(perGB(uc, ub), perGB(nc, nb)), ratio((ur - ur0) / subs, (nr - nr0) / subs)
        printf "CPU s per s with the publisher alone: nginx %.4f, nuvro-relay %.4f\n", nl, ul
        printf "load average: %s\n", load
    }'
