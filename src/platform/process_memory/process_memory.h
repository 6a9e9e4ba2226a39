#pragma once
// How the process's allocator (glibc's malloc) keeps the memory the program frees.
//
// glibc gives a thread that allocates while the arenas it could share are in use an
// arena of its own, up to eight per core, and keeps what is freed in an arena for that
// arena's later allocations. The program's pool threads copy, sort and free large
// lists (a contact search copies thousands of contacts on every core) and each call
// brings and ends a few dozen media threads: over a long session every arena ends up
// holding its own share of freed space, resident, and the resident memory grows with
// the session while the live data does not.

#include <cstddef>

namespace process_memory {

// The arenas the program's threads share at most.
inline constexpr int kArenas = 4;
// Blocks from this size up are mapped on their own and unmapped when freed. glibc
// starts there but raises the bound to the size of each mapped block freed (up to
// 32 MiB): after the first large list is freed, every later one (a contact search's
// copy of thousands of contacts, a page of the first synchronisation) is carved out of
// an arena, and what it leaves there when freed stays resident. Set, the bound stays.
inline constexpr std::size_t kMappedFrom = 128 * 1024;

// Caps the arenas at kArenas and keeps the mapped blocks' bound at kMappedFrom, each
// unless the environment chose it (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_ or glibc's
// tunables): a user's or a profiler's choice stays. Call it first thing in main,
// before a thread starts; true when the program's cap on the arenas was set here.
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
