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
// Debian's compiler runtime for wasm32 is built with the stack protector, which wasi-libc
// has no guard for: value/platform.cpp gives it one.
#define TAVLO_NEEDS_STACK_GUARD 1
#else
#define TAVLO_HAS_THREADS 1
#define TAVLO_HAS_MMAP 1
#define TAVLO_HAS_UNWINDING 1
#define TAVLO_HAS_SIGNALS 1
#define TAVLO_HAS_TERMINAL_SIZE 1
#define TAVLO_NEEDS_STACK_GUARD 0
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
// Exceptions that reach their catch.
inline constexpr bool kHasUnwinding = TAVLO_HAS_UNWINDING;

}  // namespace tavlo::platform

#if !TAVLO_HAS_UNWINDING
#include <typeinfo>

namespace tavlo::platform {

// Without unwinding a throw never reaches its catch. The handler set here (one at a time,
// nullptr for none) is called first with the thrown object, for code that can answer the
// exception where it is thrown: it ends the program, or returns to let the program end as
// for an exception nothing catches.
using ThrowHandler = void (*)(void* object, const std::type_info& type);
void SetThrowHandler(ThrowHandler handler) noexcept;

// The thrown `object` of class type `type` seen as its base (or its class) `wanted`; null
// when `wanted` is neither.
void* ThrownAs(void* object, const std::type_info& type, const std::type_info& wanted) noexcept;
template <class T>
T* ThrownAs(void* object, const std::type_info& type) noexcept {
  return static_cast<T*>(ThrownAs(object, type, typeid(T)));
}

}  // namespace tavlo::platform
#endif
