#pragma once
// How the process's allocator (glibc's malloc) keeps the memory the program frees.
//
// glibc gives a thread that allocates while the arenas it could share are in use an
// arena of its own, up to eight per core, and keeps what is freed in an arena for that
// arena's later allocations. The program's pool threads copy, sort and free large
// lists (a contact search copies thousands of contacts on every core) and each call
// brings and ends a dozen or so media threads: over a long session every arena ends up
// holding its own share of freed space, resident, and the resident memory grows with
// the session while the live data does not.

#include <cstddef>

namespace process_memory {

// The arenas the program's threads share at most.
inline constexpr int kArenas = 4;
// glibc's bound for blocks mapped on their own is left to rise as it does: held at
// 128 KiB it kept a long session lower still, but every large list (a search's copy of
// thousands of contacts, a request's body) then came as fresh pages, which the event
// loop waited for (bench/app/FIGURES.md, 2026-12-28 15:22).

// Caps the arenas at kArenas, unless MALLOC_ARENA_MAX (or glibc's tunable) in the
// environment chose a number: a user's or a profiler's choice stays. Call it first
// thing in main, before a thread starts; true when the cap was set here.
bool limitArenas();

// Gives the free pages inside every arena back to the system (malloc_trim), on a
// thread of its own: it takes each arena's lock in turn, which must not hold the event
// loop. For the moment a large amount was freed (a call's media torn down).
void releaseFreeMemoryInBackground();

// The allocator's view now, over every arena: bytes in use in the arenas, in blocks
// mapped on their own, free inside the arenas; and the number of arenas.
struct Usage {
  std::size_t inArenas = 0;
  std::size_t mapped = 0;
  std::size_t freeInArenas = 0;
  int arenas = 0;
};
Usage usage();

}  // namespace process_memory
