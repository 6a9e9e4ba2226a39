#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client.
source "$(dirname "$0")/scripts/common.sh"
kq_install
kq_build -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_BENCH=OFF
exec "$KQ_BUILD/src/kestrelio" "$@"
