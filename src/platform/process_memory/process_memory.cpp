/*
 * Caps glibc malloc's arenas, hands free memory back on demand and reports the allocator's current
 * figures.
 */
#include "platform/process_memory/process_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>

namespace process_memory {

bool limitArenas() {
  // glibc reads both before the first allocation; a cap set now would override them.
  if (std::getenv("MALLOC_ARENA_MAX")) return false;
  if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "glibc.malloc.arena_max"))
    return false;
  return ::mallopt(M_ARENA_MAX, kArenas) == 1;
}

void releaseFreeMemoryInBackground() {
  std::thread([] { ::malloc_trim(0); }).detach();
}

Usage usage() {
  Usage u;
  const struct mallinfo2 m = ::mallinfo2();
  u.inArenas = m.uordblks;
  u.mapped = m.hblkhd;
  u.freeInArenas = m.fordblks;
  char* text = nullptr;
  size_t size = 0;
  if (FILE* f = ::open_memstream(&text, &size)) {
    ::malloc_info(0, f);
    // The buffer is complete only after fclose, and is then ours to free.
    std::fclose(f);
    // malloc_info describes each arena in one heap element, so counting the opening tags counts
    // the arenas; ++at steps past the match just found.
    for (const char* at = text; at && (at = std::strstr(at, "<heap nr=")); ++at) ++u.arenas;
    std::free(text);
  }
  return u;
}

}  // namespace process_memory
