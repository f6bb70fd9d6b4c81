# shellcheck shell=bash
# Starting and stopping the test peers (tests/servers/*.py and the like) from the shell
# scripts and the benchmarks; sourced, never run. A peer prints "READY <port>" on its standard
# output once it accepts connections.

# Every process start_server started (and any the caller adds), for stop_servers.
server_pids=()

# Starts COMMAND in the background, its standard output in OUT-PREFIX.out and its errors in
# OUT-PREFIX.err, and waits (at most 30 s, less when it dies) until it prints its READY line.
# Sets server_pid and port. When it does not get ready, it is stopped, its errors are shown
# and the function fails.
# Usage: start_server OUT-PREFIX COMMAND [ARG...]
start_server() {
    local out=$1
    shift
    "$@" >"$out.out" 2>"$out.err" &
    server_pid=$!
    server_pids+=("$server_pid")
    port=""
    for _ in $(seq 1 600); do
        port=$(sed -n 's/^READY \([0-9]*\)$/\1/p' "$out.out" | head -n 1)
        [ -z "$port" ] || return 0
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "Server se nespustil: $*" >&2
    cat "$out.err" >&2
    stop_server "$server_pid"
    return 1
}

# Stops one process this shell started and waits for it.
stop_server() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Stops every process in server_pids.
stop_servers() {
    local pid
    for pid in "${server_pids[@]}"; do
        stop_server "$pid"
    done
    server_pids=()
}
