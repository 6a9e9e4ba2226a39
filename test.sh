#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite through CTest.
# Extra arguments go to ctest (for example: ./test.sh -L unit, ./test.sh -R Logger).
# KQ_SANITIZE=1 ./test.sh builds and tests with AddressSanitizer and UBSan.
# The last line gives the wall times of the build and of the suite, after CTest's summary.
source "$(dirname "$0")/scripts/common.sh"
kq_install
build_start=$SECONDS
if [ "${KQ_SANITIZE:-0}" = 1 ]; then
  KQ_BUILD="${KQ_BUILD%/}-asan"
  kq_build -DKQ_SANITIZE=ON -DKQ_BUILD_TESTS=ON -DKQ_BUILD_BENCH=ON
else
  kq_build -DKQ_BUILD_TESTS=ON -DKQ_BUILD_BENCH=ON
fi
build_s=$((SECONDS - build_start))
cd "$KQ_BUILD"
suite_start=$SECONDS
rc=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@" || rc=$?
echo "wall time: build ${build_s} s, suite $((SECONDS - suite_start)) s"
exit "$rc"
