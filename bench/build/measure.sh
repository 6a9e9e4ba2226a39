#!/usr/bin/env bash
# Measures one build as ./test.sh runs it: its wall time, the peak of the memory its own
# processes hold at once (the resident sizes of the build's process tree, summed each
# second, so that other work on the machine does not count), and the build folder's size.
#   bench/build/measure.sh [cold]   cold: the build folder and the compiler cache emptied first
# Settings as for ./test.sh (KQ_BUILD, KQ_JOBS, KQ_LINK_JOBS); the figures go to standard
# output as "build: N s, peak N MiB, folder N MiB".
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
if [ "${1:-}" = cold ]; then
  rm -rf "$KQ_BUILD"
  export CCACHE_DISABLE=1
fi

# The resident memory of a process and all its descendants, in MiB.
tree_rss_mib() {
  ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
    { parent[$1] = $2; rss[$1] = $3 }
    END {
      for (p in parent) {
        q = p
        while (q != "" && q != 0 && q != root) q = parent[q]
        if (q == root) sum += rss[p]
      }
      print int(sum / 1024)
    }'
}

start=$SECONDS
( kq_build -DKQ_BUILD_TESTS=ON -DKQ_BUILD_BENCH=ON >"${TMPDIR:-/tmp}/kq-measure-build.log" 2>&1 ) &
build=$!
peak=0
while kill -0 "$build" 2>/dev/null; do
  now=$(tree_rss_mib "$build")
  [ "$now" -gt "$peak" ] && peak=$now
  sleep 1
done
rc=0
wait "$build" || rc=$?
seconds=$((SECONDS - start))
folder=$(du -sm "$KQ_BUILD" | cut -f1)
echo "build: ${seconds} s, peak ${peak} MiB, folder ${folder} MiB (exit ${rc}; log ${TMPDIR:-/tmp}/kq-measure-build.log)"
exit "$rc"
