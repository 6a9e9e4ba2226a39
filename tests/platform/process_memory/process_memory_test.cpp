// The allocator's arenas: threads that allocate at the same time share at most the cap,
// unless the environment chose a number (each case in a process of its own, started
// afresh, so the arenas counted are the case's own).

#include "platform/process_memory/process_memory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// More threads than the cap and than the arenas a small machine allows without one
// (eight per core), each allocating and holding on until all have: the arenas the
// allocator made for them, counted while they are all alive.
int arenasForBusyThreads(int threads) {
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  bool counted = false;
  int arenas = 0;
  std::vector<void*> blocks(size_t(threads), nullptr);  // kept where the compiler cannot drop them
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&, i] {
      void* block = std::malloc(4096);
      std::unique_lock lock(m);
      blocks[size_t(i)] = block;
      ++started;
      cv.notify_all();
      cv.wait(lock, [&] { return counted; });
    });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return started == threads; });
    arenas = process_memory::usage().arenas;
    counted = true;
    cv.notify_all();
  }
  for (std::thread& t : pool) t.join();
  for (void* b : blocks) std::free(b);
  return arenas;
}

struct Case {
  const char* name;
  const char* arenaMax;  // MALLOC_ARENA_MAX at the start; none when null
  bool capped;           // limitArenas sets the cap
  int atLeast, atMost;   // arenas with 40 threads allocating
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProcessMemoryArenas : public ::testing::TestWithParam<Case> {};

// A sanitizer's allocator stands in for glibc's: it has no arenas to cap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif
#else
constexpr bool kGlibcAllocator = true;
#endif

TEST_P(ProcessMemoryArenas, BusyThreadsShareTheArenasTheStartAllows) {
  if (!kGlibcAllocator) GTEST_SKIP() << "a sanitizer's allocator replaces glibc's";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case c = GetParam();
  if (c.arenaMax)
    ::setenv("MALLOC_ARENA_MAX", c.arenaMax, 1);
  else
    ::unsetenv("MALLOC_ARENA_MAX");
  EXPECT_EXIT(
      {
        const bool capped = process_memory::limitArenas();
        const int arenas = arenasForBusyThreads(40);
        std::fprintf(stderr, "capped %d, %d arenas\n", capped ? 1 : 0, arenas);
        std::exit(capped == c.capped && arenas >= c.atLeast && arenas <= c.atMost ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << c.name;
  ::unsetenv("MALLOC_ARENA_MAX");
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ProcessMemoryArenas,
    ::testing::Values(Case{"the program's cap", nullptr, true, 1, process_memory::kArenas},
                      Case{"the environment's number kept", "12", false, process_memory::kArenas + 1, 12}),
    [](const auto& info) { return std::string(info.param.capped ? "Capped" : "EnvironmentKept"); });

}  // namespace
