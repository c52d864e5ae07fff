// What stands in for a missing facility (value/internal/platform.hpp): the one-thread
// stand-ins' end, and, without unwinding, the end of a thrown exception.
#include "value/internal/platform.hpp"

#include <cstdio>
#include <cstdlib>

#include "value/internal/sync.hpp"

#if !TAVLO_HAS_UNWINDING
#include <new>
#include <typeinfo>
#endif

namespace tavlo {

#if !TAVLO_HAS_THREADS
[[noreturn]] void sync::NoThreads(const char* what) noexcept {
  std::fprintf(stderr, "tavlo: cannot %s: this build runs on one thread\n", what);
  std::abort();
}
#endif

}  // namespace tavlo

#if !TAVLO_HAS_UNWINDING
// The C++ runtime of a system without unwinding has no way to throw: a throw ends the
// program here, as an exception that nothing catches would. Running out of memory says so
// (and exits as the program does when it catches that, with 3); anything else is a fault.
extern "C" {

void* __cxa_allocate_exception(std::size_t bytes) noexcept {
  void* room = std::malloc(bytes);
  if (room == nullptr) {
    std::fputs("tavlo: out of memory\n", stderr);
    std::_Exit(3);
  }
  return room;
}

[[noreturn]] void __cxa_throw(void*, std::type_info* type, void (*)(void*)) {
  if (type != nullptr && *type == typeid(std::bad_alloc)) {
    std::fputs("tavlo: out of memory\n", stderr);
    std::_Exit(3);
  }
  std::fprintf(stderr, "tavlo: stopped by an exception (%s)\n",
               type != nullptr ? type->name() : "unknown");
  std::abort();
}

}  // extern "C"
#endif
