#!/bin/sh
# Runs a command with a loopback interface of its own: a new network namespace
# (inside a user namespace, so no privilege is needed) whose lo is brought up,
# entered again as the calling user. The end-to-end stacks serve the build's
# fixed website port and fixed room-server ports; each in its own namespace,
# they can run side by side and next to anything else on the machine.
#   own_loopback.sh PROGRAM [ARGS...]
uid=$(id -u)
gid=$(id -g)
# shellcheck disable=SC2016 # expanded by the inner shell
exec unshare --user --map-root-user --net sh -c \
  'ip link set lo up && gid="$1" && shift && exec unshare --user --map-user="$0" --map-group="$gid" -- "$@"' \
  "$uid" "$gid" "$@"
