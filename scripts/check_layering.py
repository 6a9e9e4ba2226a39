#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher layer.

The layers, lowest first: the foundation (core, loggers and the shared model), the
platform layers beside it, SIP and the call-kit bridge, the data layer (GraphQL model
and storage), the logic (state holders, services, managers, the features' data and
domain), the screens, and the application shell. A file may include its own layer and
the ones below; the CMake targets refuse most wrong arrows at link time, but a header
that only names a record of a higher layer links fine and is caught here.

Usage: check_layering.py <source root>   (prints each wrong include, exits 1 if any)
"""

import os
import re
import sys

FOUNDATION, PLATFORM, SIP, DATA, LOGIC, UI, APP = range(7)
NAMES = ["foundation", "platform", "sip", "data", "logic", "ui", "app"]

TOP = {
    "core": FOUNDATION, "loggers": FOUNDATION, "entities": FOUNDATION, "models": FOUNDATION,
    "utils": FOUNDATION, "extensions": FOUNDATION, "resources": FOUNDATION,
    "platform": PLATFORM,
    "sip": SIP, "kestrelio_kit": SIP,
    "graphql": DATA, "app_storage": DATA,
    "bloc": LOGIC, "cache": LOGIC, "services": LOGIC, "managers": LOGIC,
    "segment_events": LOGIC, "controller_features": LOGIC, "features": LOGIC,
    "components": UI, "widgets": UI,
    "app": APP,
}

# Arrows inside one layer that are wrong all the same: core is the bottom and names
# nothing else (its error lines go through core/log/), and the back-end services sit
# below the features they serve, so the records both use live in entities/.
RULES = [
    ("core/", re.compile(r"^(?!core/)[a-z_]+/"), "core includes only core"),
    ("services/", re.compile(r"^(features|controller_features)/"), "services must not include the features"),
    ("managers/", re.compile(r"^(features|controller_features)/"), "managers must not include the features"),
    ("segment_events/", re.compile(r"^(features|controller_features)/"), "analytics must not include the features"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Pages and widgets of the features and the SMS screens are ui; their state holders
# (presentation/bloc, presentation/blocs) stay in the logic layer.
UI_PAGE = re.compile(r"^features/.+/presentation/(?!blocs?/)|^controller_features/.+/widgets/")


def layer(path):
    top = path.split("/", 1)[0]
    if top not in TOP:
        return None
    if UI_PAGE.search(path):
        return UI
    return TOP[top]


def main(root):
    wrong = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".inc")):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            own = layer(rel)
            if own is None:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    included = m.group(1)
                    target = layer(included)
                    if target is not None and target > own:
                        wrong.append(f"{rel}:{number}: includes {included} "
                                     f"({NAMES[own]} must not include {NAMES[target]})")
                        continue
                    for prefix, forbidden, why in RULES:
                        if rel.startswith(prefix) and forbidden.search(included):
                            wrong.append(f"{rel}:{number}: includes {included} ({why})")
                            break
    for w in wrong:
        print(w)
    if wrong:
        print(f"{len(wrong)} include(s) against the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
