#include "platform/process_memory/process_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>

namespace process_memory {

namespace {
// glibc reads these before the first allocation; a value set later would override them.
bool chosenByEnvironment(const char* variable, const char* tunable) {
  if (std::getenv(variable)) return true;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables && std::strstr(tunables, tunable);
}
}  // namespace

bool limitArenas() {
  if (!chosenByEnvironment("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold"))
    ::mallopt(M_MMAP_THRESHOLD, int(kMappedFrom));
  if (chosenByEnvironment("MALLOC_ARENA_MAX", "glibc.malloc.arena_max")) return false;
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
    std::fclose(f);
    for (const char* at = text; at && (at = std::strstr(at, "<heap nr=")); ++at) ++u.arenas;
    std::free(text);
  }
  return u;
}

}  // namespace process_memory
