// The article module's 32-byte paths (the parse and the glyph layout): built
// for x86-64 with GCC or Clang outside the browser, taken where the
// processor has AVX2 and POPCNT, and the 16-byte paths everywhere else.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#define FOLIO_WIDE_MOVES 1

namespace folio::article::internal {

inline bool ProcessorHasWideMoves() {
  static const bool has = [] {
    __builtin_cpu_init();  // may run before the run-time's own start-up has
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }();
  return has;
}

}  // namespace folio::article::internal
#endif
