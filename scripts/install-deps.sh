#!/usr/bin/env bash
# Installs every Debian package the build, the tests and run.sh need.
# Package lists live in scripts/deps/*.txt (one package per line, '#' comments),
# so each subsystem keeps its own list. Idempotent: installed packages are skipped,
# apt-get update runs at most once per call, and the dpkg lock is waited for.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mapfile -t wanted < <(cat "$here"/deps/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all ${#wanted[@]} packages present"
else
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_opts=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${apt_opts[@]}" update -qq
  $sudo apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
  # coturn's package enables a system-wide STUN/TURN server on every interface; the stack
  # and the tests start their own on the loopback. One that was here before is left alone.
  if printf '%s\n' "${missing[@]}" | grep -qx coturn && command -v systemctl >/dev/null 2>&1 &&
     [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now coturn.service >/dev/null 2>&1 || true
  fi
  # Likewise nginx's package starts a web server on port 80; the tests run their own.
  if printf '%s\n' "${missing[@]}" | grep -qx nginx-light && command -v systemctl >/dev/null 2>&1 &&
     [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now nginx.service >/dev/null 2>&1 || true
  fi
fi

# npm-based test peers (each list holds "name@version" lines), installed into
# tests/peers/node_modules so nothing is global.
if ls "$here"/deps/*.npm >/dev/null 2>&1; then
  bash "$here/install-npm-peers.sh"
fi
