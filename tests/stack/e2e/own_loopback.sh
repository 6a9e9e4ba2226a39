#!/bin/sh
# Runs a command with a loopback of its own where this user may make one (root, as CI
# runs): every port it and its children open on 127.0.0.1 is then theirs alone, fixed
# ones (the browser extension's 8002, a default sign-in redirect's 4000) among them, so
# end-to-end cases run side by side. Elsewhere the command runs as it is, on the port
# block its stack drew and the redirect port in it.
PATH="$PATH:/usr/sbin:/sbin"
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  # The default routes go to the loopback too: the program counts the network as up when
  # one shows (as a desktop's network monitor does), and nothing leaves the namespace.
  exec unshare -n -- sh -c 'ip link set lo up && ip route add default dev lo && ip -6 route add default dev lo &&
    exec "$@"' own_loopback "$@"
fi
exec "$@"
