#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite through CTest.
# Extra arguments go to ctest (for example: ./test.sh -L unit, ./test.sh -R Logger).
# KQ_SANITIZE=1 ./test.sh builds and tests with AddressSanitizer and UBSan.
source "$(dirname "$0")/scripts/common.sh"
kq_install
if [ "${KQ_SANITIZE:-0}" = 1 ]; then
  KQ_BUILD="${KQ_BUILD%/}-asan"
  kq_build -DKQ_SANITIZE=ON -DKQ_BUILD_TESTS=ON -DKQ_BUILD_BENCH=ON
else
  kq_build -DKQ_BUILD_TESTS=ON -DKQ_BUILD_BENCH=ON
fi
cd "$KQ_BUILD"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
