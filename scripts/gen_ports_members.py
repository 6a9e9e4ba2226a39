#!/usr/bin/env python3
"""Writes src/core/ports/members.inc: one structured binding per member count, which
the ports listing needs to reach a record's members (C++20 has no loop over them)."""
import pathlib

MAX = 48
out = [
    "// Written by scripts/gen_ports_members.py: structured bindings for 0 to %d members." % (MAX - 1),
    "// Included at the end of core/ports/unfilled.h.",
    "#pragma once",
    "",
    "namespace core::ports::detail {",
    "",
    "template <typename T, typename F>",
    "constexpr decltype(auto) withMembers(T& t, F&& f) {",
    "  constexpr std::size_t n = memberCount<std::remove_cv_t<T>>();",
    "  if constexpr (n == 0) {",
    "    (void)t;",
    "    return f();",
]
for n in range(1, MAX):
    names = ", ".join("m%d" % i for i in range(n))
    out += ["  } else if constexpr (n == %d) {" % n, "    auto& [%s] = t;" % names, "    return f(%s);" % names]
out += [
    "  } else {",
    '    static_assert(n < kMaxMembers, "too many members");',
    "  }",
    "}",
    "",
    "}  // namespace core::ports::detail",
]
target = pathlib.Path(__file__).resolve().parent.parent / "src/core/ports/members.inc"
target.write_text("\n".join(out) + "\n")
