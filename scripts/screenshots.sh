#!/usr/bin/env bash
# Draws the galleries (pages in each of their states, for a developer to look at) under
# Xvfb into build/screenshots/gallery. Extra arguments go to the program
# (for example --gtest_filter='AddToCallScreens.*').
source "$(dirname "$0")/common.sh"
kq_install
kq_build -DKQ_BUILD_TESTS=ON
cmake --build "$KQ_BUILD" --target kq_screens_gallery
out="$KQ_BUILD/screenshots/gallery"
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" "$KQ_BUILD/tests/kq_screens_gallery" \
  --kq-env=TZ=UTC --kq-env=QT_QPA_PLATFORM=xcb --kq-env=QT_ENABLE_HIGHDPI_SCALING=0 \
  --kq-env=QT_SCALE_FACTOR=1 --kq-env=KQ_SCREENSHOT_DIR="$out" "$@"
echo "screenshots: $out"
