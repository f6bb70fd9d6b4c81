#!/bin/sh
# Runs a test inside a network namespace of its own that has nothing but a loopback
# interface, so no test can reach a host outside this machine, not even a DNS resolver
# (a name lookup fails at once instead). Where namespaces cannot be made (no privilege),
# the test runs as it is.
if command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
    unshare --net true 2>/dev/null; then
    exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
