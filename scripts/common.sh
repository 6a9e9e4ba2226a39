# Shared by run.sh and test.sh: install what is missing, configure and build.
set -euo pipefail
KQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KQ_BUILD="${KQ_BUILD:-$KQ_ROOT/build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kestrelio-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

kq_install() {
  "$KQ_ROOT/scripts/install-deps.sh"
}

# The memory this build may use, in MiB: what the machine has free, or less when the
# process's cgroup sets a lower limit (a desktop session's slice, systemd-run --scope).
kq_free_mib() {
  local free cg limit cur
  free=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
  cg=$(awk -F: '$1 == "0" {print $3}' /proc/self/cgroup 2>/dev/null || true)
  if [ -n "$cg" ] && [ -r "/sys/fs/cgroup$cg/memory.max" ]; then
    limit=$(cat "/sys/fs/cgroup$cg/memory.max")
    if [ "$limit" != max ]; then
      cur=$(cat "/sys/fs/cgroup$cg/memory.current" 2>/dev/null || echo 0)
      limit=$(( (limit - cur) / 1048576 ))
      [ "$limit" -lt "$free" ] && free=$limit
    fi
  fi
  echo "$free"
}

kq_build() {
  local extra=("$@")
  # Links are the build's largest processes: about one per 3 GiB free, at least one.
  local links=$(( $(kq_free_mib) / 3072 ))
  [ "$links" -lt 1 ] && links=1
  cmake -S "$KQ_ROOT" -B "$KQ_BUILD" -G Ninja -DKQ_LINK_JOBS="${KQ_LINK_JOBS:-$links}" "${extra[@]}" >/dev/null
  # KQ_JOBS caps the jobs; the load limit keeps several builds on one machine
  # (worktrees side by side) from overrunning its cores and memory.
  cmake --build "$KQ_BUILD" --parallel "${KQ_JOBS:-$(nproc)}" -- -l "$(( $(nproc) + 4 ))"
}

# True when the client has a service of its own to talk to: KQ_LOCAL_STACK=0, a settings
# file (KQ_CONFIG_FILE, or ~/.config/kestrelio/kestrelio.conf), or one of the endpoint
# settings in the environment. KQ_LOCAL_STACK=1 starts the local stack regardless.
kq_service_configured() {
  case "${KQ_LOCAL_STACK:-}" in
    0) return 0 ;;
    1) return 1 ;;
  esac
  [ -n "${KQ_CONFIG_FILE:-}" ] && return 0
  [ -f "${XDG_CONFIG_HOME:-$HOME/.config}/kestrelio/kestrelio.conf" ] && return 0
  local v
  for v in KQ_SIP_WEBSOCKET_URL KQ_GRAPHQL_URL KQ_OIDC_BASE_URL; do
    [ -n "${!v:-}" ] && return 0
  done
  return 1
}
