#!/usr/bin/env bash
# Runs a systemd user manager for USER with XDG_RUNTIME_DIR=RUNTIME, where the machine itself
# was not booted with systemd (a container): in a mount namespace of its own /run/systemd/system
# exists (so systemd and systemctl agree that systemd runs), and the manager gets cgroups of its
# own, owned by USER, in the systemd and the unified hierarchies. Ends by SIGTERM; the cgroups
# are left for the caller to remove. systemctl must be run inside the same namespace
# (nsenter --mount --target <pid of this script>).
# Usage: user_systemd.sh USER RUNTIME CGROUP_NAME
set -euo pipefail
user=$1 runtime=$2 group=$3
for hierarchy in systemd unified; do
    dir=/sys/fs/cgroup/$hierarchy/$group
    mkdir -p "$dir"
    chown -R "$user" "$dir"
    echo $$ >"$dir/cgroup.procs"
done
# The inner script is meant literally: its variables expand in the inner shell.
# shellcheck disable=SC2016
exec unshare --mount --propagation private sh -c '
    mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system &&
    exec runuser -u "$0" -- env XDG_RUNTIME_DIR="$1" HOME="$(getent passwd "$0" | cut -d: -f6)" \
        /lib/systemd/systemd --user' "$user" "$runtime"
