# Shared by run.sh and test.sh: install what is missing, configure and build.
set -euo pipefail
KQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KQ_BUILD="${KQ_BUILD:-$KQ_ROOT/build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kestrelio-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

kq_install() {
  "$KQ_ROOT/scripts/install-deps.sh"
}

kq_build() {
  local extra=("$@")
  cmake -S "$KQ_ROOT" -B "$KQ_BUILD" -G Ninja "${extra[@]}" >/dev/null
  # KQ_JOBS caps the jobs; the load limit keeps several builds on one machine
  # (worktrees side by side) from overrunning its cores and memory.
  cmake --build "$KQ_BUILD" --parallel "${KQ_JOBS:-$(nproc)}" -- -l "$(( $(nproc) + 4 ))"
}
