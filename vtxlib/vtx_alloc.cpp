#include "vtx_alloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// Countdown of successful allocations left before an injected failure;
// negative when no failure is pending. Only tests set it; workers allocate
// too, so it is atomic.
std::atomic<int> fail_countdown{-1};

bool injected_failure() {
  int n = fail_countdown.load(std::memory_order_relaxed);
  while (n >= 0) {
    const int next = n == 0 ? -1 : n - 1;
    if (fail_countdown.compare_exchange_weak(n, next, std::memory_order_relaxed)) return n == 0;
  }
  return false;
}
}  // namespace

void *vtx_malloc(std::size_t bytes) {
  if (injected_failure()) return nullptr;
  void *p = std::malloc(bytes > 0 ? bytes : 1);
  vtx_prefer_huge_pages(p, bytes);
  return p;
}

void *vtx_calloc(std::size_t count, std::size_t size) {
  if (injected_failure()) return nullptr;
  if (count == 0 || size == 0) return std::calloc(1, 1);
  void *p = std::calloc(count, size);
  // calloc's large blocks are fresh mappings, zero until first written
  if (p != nullptr) vtx_prefer_huge_pages(p, count * size);
  return p;
}

void vtx_free(void *p) {
  std::free(p);
}

void vtx_prefer_huge_pages(void *p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (p == nullptr || bytes < 2 * huge) return;
  // only the whole huge pages inside the buffer: the ends may share pages
  // with other blocks
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void vtx_alloc_fail_after(int n) {
  fail_countdown = n;
}
