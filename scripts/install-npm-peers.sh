#!/usr/bin/env bash
# Installs the npm test peers (tests/peers/package.json, pinned by its committed
# package-lock.json) into tests/peers/node_modules with `npm ci`, and likewise each
# peer folder with a package-lock.json of its own (tests/peers/oidc). The lists in
# scripts/deps/*.npm name what each subsystem needs; they must agree with
# package.json. Debian's nodejs and npm are installed only when no node is there:
# a Node from elsewhere brings its own npm, which Debian's npm conflicts with.
# Idempotent: nothing is done while the lock file is unchanged since the last install.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
peers="$(cd "$here/../tests/peers" && pwd)"
root="$(cd "$here/.." && pwd)"

if ! command -v node >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends nodejs npm
fi

# Every listed package must be pinned in package.json at that version.
while read -r entry; do
  entry="${entry%%#*}"
  entry="$(echo "$entry" | tr -d '[:space:]')"
  [ -z "$entry" ] && continue
  name="${entry%@*}"
  version="${entry##*@}"
  if ! grep -q "\"$name\": \"$version\"" "$peers/package.json" "$peers"/*/package.json "$root"/third_party/*/package.json; then
    echo "install-npm-peers: $entry is not pinned in tests/peers/package.json, a peer folder's or a third_party folder's" >&2
    exit 1
  fi
done < <(cat "$here"/deps/*.npm)

install_folder() {
  local dir="$1"
  local stamp="$dir/node_modules/.kq-lock-sha256"
  local want
  want="$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    echo "install-npm-peers: ${dir#"$peers"/} up to date"
    return 0
  fi
  echo "install-npm-peers: npm ci in ${dir}"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
}

install_folder "$peers"
for lock in "$peers"/*/package-lock.json; do
  [ -f "$lock" ] && install_folder "$(dirname "$lock")"
done
# Packages the program itself is built with (pictures compiled into its resources).
for lock in "$root"/third_party/*/package-lock.json; do
  [ -f "$lock" ] && install_folder "$(dirname "$lock")"
done
