#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client.
# With no service configured (see "Pointing the client at a service" in the README), it
# starts the local service stack first (scripts/local_stack.sh), hands the client the
# stack's settings, and stops the stack when the client ends.
source "$(dirname "$0")/scripts/common.sh"
kq_install
kq_build -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_BENCH=OFF
if kq_service_configured; then
  exec "$KQ_BUILD/src/kestrelio" "$@"
fi
exec "$KQ_ROOT/scripts/local_stack.sh" up -- "$KQ_BUILD/src/kestrelio" "$@"
