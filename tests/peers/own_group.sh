#!/bin/sh
# Runs a peer that forks workers of its own (Kamailio) so that none of them outlives it.
#
#   own_group.sh <program> [arguments...]
#
# Started as the leader of a process group of its own (the fixture makes it one, and the
# kernel sends it SIGTERM when the test process dies). Kamailio stops on SIGTERM by
# signalling the workers it has in its table, and a worker still being forked is not in
# it yet: that worker then runs on after its main process, and the main process waits
# for it. So a SIGTERM here is passed to the peer, and once the peer has ended (or after
# 5 s) the whole group is killed, whatever the peer left in it.
trap 'kill -TERM "$peer" 2>/dev/null; (sleep 5; kill -KILL 0) & wait "$peer"; kill -KILL 0' TERM INT
"$@" &
peer=$!
wait "$peer"
