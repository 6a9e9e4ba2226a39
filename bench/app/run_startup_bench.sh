#!/usr/bin/env bash
# Start-up beside other desktop softphones: installs the peers from Debian when they are
# missing (they are the benchmark's, not the build's), then runs bench_app_startup with
# the arguments given (--runs=N, --only=..., --keep=..., --wrap=..., --as-user=<login>: the
# signed-out rows also as that normal user, with the web engine's sandbox on; as root).
#
#   bench/app/run_startup_bench.sh [build folder] [bench arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
[ $# -gt 0 ] && shift
missing=()
for pair in twinkle:twinkle linphone:linphone-desktop jami:jami; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "installing the peers: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
bench="$build/bench/app/bench_app_startup"
if [ ! -x "$bench" ]; then
  echo "$bench is not built: configure with -DKQ_BUILD_BENCH=ON and build bench_app_startup" >&2
  exit 1
fi
# Load average at the start and the end: the figures are read beside it.
echo "load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "$@"
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
