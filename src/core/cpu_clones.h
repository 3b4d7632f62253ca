// Functions compiled for several instruction sets, the one the processor runs chosen when the
// program is loaded (GCC's target_clones). The choice is made by a resolver that the dynamic
// loader calls before any sanitizer runtime is ready; under ThreadSanitizer the instrumented
// resolver crashes the program before main, so a ThreadSanitizer build keeps the default version.
// Every version computes the same bits (no fused multiply-add: -ffp-contract=off).
#pragma once

#if defined(__SANITIZE_THREAD__)
#define CPU_CLONES(...)
#else
#define CPU_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
