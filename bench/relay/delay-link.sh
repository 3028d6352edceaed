#!/bin/bash
# The receive source over a link with delay and jitter: a measured table, not a test (root;
# bench only, never in CI; the kernel here has no netem).
#
# Two network namespaces whose link runs through a VDE hub: tap A of the hub in the first,
# tap B of a wirefilter plugged into the hub in the second; the wirefilter delays each
# direction by MS+JITTER. Addresses 198.18.0.1/30 and .2 exist only inside the namespaces;
# the ARP entries are static. The fake relay (bench_relay_delay_link serve) runs in the
# first, the receive source (bench_relay_delay_link receive) in the second; both read the
# same monotonic clock. Everything started here is ended by its process id and the
# namespaces are deleted, also on an error or an interrupt.
#
# Usage: bench/relay/delay-link.sh BUILD_DIR [SECONDS_PER_ROW]   (needs vde2 and iproute2)
set -euo pipefail

BUILD=${1:?usage: delay-link.sh BUILD_DIR [SECONDS_PER_ROW]}
SECONDS_PER_ROW=${2:-15}
PEER=$(realpath "$BUILD/bench/relay/bench_relay_delay_link")
[ -x "$PEER" ] || { echo "no $PEER: build the bench first" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 1; }
for tool in vde_switch wirefilter ip setsid; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install vde2)" >&2; exit 1; }
done

TAG=nuvro$$
NS_A=${TAG}a
NS_B=${TAG}b
TAP_A=${TAG}A
TAP_B=${TAG}B
DIR=$(mktemp -d /tmp/nuvro-delay-link.XXXXXX)
LOG=$DIR/log
SWITCH_PID=""
FILTER_PGID=""
SERVER_PID=""

stop_filter() {
    if [ -n "$FILTER_PGID" ]; then
        kill -- "-$FILTER_PGID" 2>/dev/null || true
        FILTER_PGID=""
    fi
}
cleanup() {
    set +e
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    stop_filter
    [ -n "$SWITCH_PID" ] && kill "$SWITCH_PID" 2>/dev/null
    ip netns del "$NS_A" 2>/dev/null
    ip netns del "$NS_B" 2>/dev/null
    rm -rf "$DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_link() {  # name: waits until the interface exists in the root namespace
    for _ in $(seq 100); do
        ip link show "$1" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "interface $1 did not appear (see $LOG)" >&2
    cat "$LOG" >&2
    return 1
}

ip netns add "$NS_A"
ip netns add "$NS_B"
ip -n "$NS_A" link set lo up
ip -n "$NS_B" link set lo up

vde_switch --daemon --hub --tap "$TAP_A" --sock "$DIR/switch" --pidfile "$DIR/switch.pid" \
    </dev/null >>"$LOG" 2>&1
wait_link "$TAP_A"
SWITCH_PID=$(cat "$DIR/switch.pid")
ip link set "$TAP_A" netns "$NS_A"
ip -n "$NS_A" addr add 198.18.0.1/30 dev "$TAP_A"
ip -n "$NS_A" link set "$TAP_A" up
MAC_A=$(ip -n "$NS_A" -o link show "$TAP_A" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')

# The wirefilter and its tap B for one delay; its shell leads a process group of its own.
start_filter() {  # delay argument of wirefilter, e.g. 50+30
    setsid -f sh -c 'echo $$ > "$1"; sleep infinity | wirefilter -v "$2:tap://$3" -d "$4"' \
        sh "$DIR/filter.pid" "$DIR/switch" "$TAP_B" "$1" </dev/null >>"$LOG" 2>&1
    wait_link "$TAP_B"
    FILTER_PGID=$(cat "$DIR/filter.pid")
    ip link set "$TAP_B" netns "$NS_B"
    ip -n "$NS_B" addr add 198.18.0.2/30 dev "$TAP_B"
    ip -n "$NS_B" link set "$TAP_B" up
    local mac_b
    mac_b=$(ip -n "$NS_B" -o link show "$TAP_B" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
    ip -n "$NS_A" neigh replace 198.18.0.2 lladdr "$mac_b" dev "$TAP_A" nud permanent
    ip -n "$NS_B" neigh replace 198.18.0.1 lladdr "$MAC_A" dev "$TAP_B" nud permanent
}

ip netns exec "$NS_A" "$PEER" serve 198.18.0.1 >"$DIR/port" 2>>"$LOG" &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$DIR/port" ] && break; sleep 0.05; done
PORT=$(head -1 "$DIR/port")
[ -n "$PORT" ] || { echo "the fake relay did not start" >&2; cat "$LOG" >&2; exit 1; }

echo "| delay (ms, each way) | target (ms) | baseline: wire latency p50 (ms) | arrival jitter (ms) | delivery jitter (ms) | latency p50 / p99 (ms) | video frames played | rebuffers | frames dropped for key frames | stall clears |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for delay in 0 20+5 50+30 100+50; do
    start_filter "$delay"
    for target in 100 200 500 1000; do
        ip netns exec "$NS_B" "$PEER" receive 198.18.0.1 "$PORT" "$target" "$SECONDS_PER_ROW" \
            "${delay/+/ ± }" 2>>"$LOG"
    done
    stop_filter
    # The tap of the old filter goes with it; wait until it is gone from the namespace.
    for _ in $(seq 100); do
        ip -n "$NS_B" link show "$TAP_B" >/dev/null 2>&1 || break
        sleep 0.05
    done
done
