# Shared by run.sh and test.sh: install what is missing, configure and build.
set -euo pipefail
KQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KQ_BUILD="${KQ_BUILD:-$KQ_ROOT/build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kestrelio-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

kq_install() {
  "$KQ_ROOT/scripts/install-deps.sh"
}

# The cgroup folders that hold this process, from its own up to the root of each
# hierarchy: cgroup v2 (the "0::" line), and v1's memory controller (a "memory" line),
# whose limit is in force as well wherever the hierarchy mounts it.
kq_memory_cgroups() {
  local line id ctrls path mount dir
  while IFS= read -r line; do
    id=${line%%:*}
    ctrls=${line#*:}
    path=${ctrls#*:}
    ctrls=${ctrls%%:*}
    if [ "$id" = 0 ] && [ -z "$ctrls" ]; then
      mount=/sys/fs/cgroup
      [ -r "$mount/cgroup.controllers" ] || mount=/sys/fs/cgroup/unified
    elif [[ ",$ctrls," == *,memory,* ]]; then
      mount=/sys/fs/cgroup/memory
    else
      continue
    fi
    [ -d "$mount" ] || continue
    # Inside a container the path may name the host's folders: the mount is then the
    # container's own cgroup.
    dir=$mount${path%/}
    [ -d "$dir" ] || dir=$mount
    while :; do
      echo "$dir"
      [ "$dir" = "$mount" ] && break
      dir=${dir%/*}
    done
  done </proc/self/cgroup 2>/dev/null
}

# What one cgroup folder leaves of its memory limit, in MiB (nothing when it sets none):
# the limit less what is in use, the file cache it may drop counted as free, as
# MemAvailable counts it.
kq_cgroup_left_mib() {
  local dir="$1" limit used cache
  if [ -r "$dir/memory.max" ]; then
    limit=$(cat "$dir/memory.max")
    used=$(cat "$dir/memory.current" 2>/dev/null || echo 0)
    cache=$(awk '$1 == "inactive_file" {print $2}' "$dir/memory.stat" 2>/dev/null)
  elif [ -r "$dir/memory.limit_in_bytes" ]; then
    limit=$(cat "$dir/memory.limit_in_bytes")
    used=$(cat "$dir/memory.usage_in_bytes" 2>/dev/null || echo 0)
    cache=$(awk '$1 == "total_inactive_file" {print $2}' "$dir/memory.stat" 2>/dev/null)
  else
    return 0
  fi
  # No limit: "max" (v2), or v1's page-rounded largest number.
  [[ "$limit" =~ ^[0-9]+$ ]] || return 0
  [ "${#limit}" -ge 19 ] && return 0
  echo $(( (limit - used + ${cache:-0}) / 1048576 ))
}

# The memory this build may use, in MiB: what the machine has free, or less when a cgroup
# of the process sets a lower limit (a desktop session's slice, systemd-run --scope, a
# container).
kq_free_mib() {
  local free dir left
  free=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
  while IFS= read -r dir; do
    left=$(kq_cgroup_left_mib "$dir")
    [ -n "$left" ] && [ "$left" -lt "$free" ] && free=$left
  done < <(kq_memory_cgroups)
  [ "$free" -lt 0 ] && free=0
  echo "$free"
}

kq_build() {
  local extra=("$@")
  local free
  free=$(kq_free_mib)
  # Links are the build's largest processes (the end-to-end program's takes 2.7 GiB): about
  # one per 6 GiB free, at least one, at most four, since mold and lld already use every
  # core for each link and more at once only add memory.
  local links=$(( free / 6144 ))
  [ "$links" -lt 1 ] && links=1
  [ "$links" -gt 4 ] && links=4
  # The heaviest compiles (a test that names the whole client) hold 1.5 GiB each: beside
  # the links, as many jobs as fit in what is left, so every job at once still fits (in a
  # 16 GiB machine 16 jobs were 16 GiB and more, and the kernel killed compilers).
  local jobs=$(( links + (free - links * 2800) / 1536 ))
  [ "$jobs" -gt "$(nproc)" ] && jobs=$(nproc)
  [ "$jobs" -lt 1 ] && jobs=1
  cmake -S "$KQ_ROOT" -B "$KQ_BUILD" -G Ninja -DKQ_LINK_JOBS="${KQ_LINK_JOBS:-$links}" "${extra[@]}" >/dev/null
  # KQ_JOBS sets the jobs instead; the load limit keeps several builds on one machine
  # (worktrees side by side) from overrunning its cores.
  cmake --build "$KQ_BUILD" --parallel "${KQ_JOBS:-$jobs}" -- -l "$(( $(nproc) + 4 ))"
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
