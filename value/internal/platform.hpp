// What the system the program is built for offers. Code that needs one of these asks here,
// and where one is missing the routes that do without it are chosen: this is the only place
// that tells systems apart. The macros serve code that would not compile without the
// facility; everything else tests the constants.
#pragma once

#include <version>

#if defined(__wasi__)
// WebAssembly with WASI (preview 1): one thread, no memory or file mapping, no signal masks
// or handlers, no processes, and no unwinding (a thrown exception ends the program).
#define TAVLO_HAS_THREADS 0
#define TAVLO_HAS_MMAP 0
#define TAVLO_HAS_UNWINDING 0
#define TAVLO_HAS_SIGNALS 0
#define TAVLO_HAS_TERMINAL_SIZE 0
#else
#define TAVLO_HAS_THREADS 1
#define TAVLO_HAS_MMAP 1
#define TAVLO_HAS_UNWINDING 1
#define TAVLO_HAS_SIGNALS 1
#define TAVLO_HAS_TERMINAL_SIZE 1
#endif
#if defined(__linux__)
#define TAVLO_HAS_PIPE_SIZES 1
#else
#define TAVLO_HAS_PIPE_SIZES 0
#endif
// glibc's allocator, with an arena a thread (mallopt M_ARENA_MAX).
#if defined(__GLIBC__)
#define TAVLO_HAS_MALLOC_ARENAS 1
#else
#define TAVLO_HAS_MALLOC_ARENAS 0
#endif
// std::from_chars for floating types (libc++ 16, the wasm32 one, lacks it).
#if defined(__cpp_lib_to_chars)
#define TAVLO_HAS_FLOAT_FROM_CHARS 1
#else
#define TAVLO_HAS_FLOAT_FROM_CHARS 0
#endif

namespace tavlo::platform {

inline constexpr bool kHasThreads = TAVLO_HAS_THREADS;
// Files and anonymous memory mapped with mmap.
inline constexpr bool kHasMmap = TAVLO_HAS_MMAP;
// Signal masks and handlers (sigaction, sigprocmask), which guard a file being replaced.
inline constexpr bool kHasSignals = TAVLO_HAS_SIGNALS;
// A terminal's width (TIOCGWINSZ).
inline constexpr bool kHasTerminalSize = TAVLO_HAS_TERMINAL_SIZE;
// Pipes whose buffer can be widened (F_SETPIPE_SZ).
inline constexpr bool kHasPipeSizes = TAVLO_HAS_PIPE_SIZES;

}  // namespace tavlo::platform
