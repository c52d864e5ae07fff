// What stands in for a missing facility (value/platform.hpp): the one-thread
// stand-ins' end, and, without unwinding, the end of a thrown exception.
#include "value/platform.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "value/sync.hpp"

#if !TAVLO_HAS_UNWINDING
#include <cstddef>
#include <cstring>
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

#if !TAVLO_HAS_UNWINDING
namespace {
platform::ThrowHandler gThrowHandler = nullptr;

// The type information of a class as the Itanium C++ ABI lays it out (section 2.9.5): one
// base at the start (__si_class_type_info), or a list of bases with their offsets
// (__vmi_class_type_info). Virtual bases are not followed.
struct OneBase : std::type_info {
  const std::type_info* base;
};
struct BaseEntry {
  const std::type_info* base;
  long offsetFlags;  // the offset << 8; 1: virtual, 2: public
};
struct ManyBases : std::type_info {
  unsigned flags;
  unsigned count;
  BaseEntry bases[1];
};

bool laidOutAs(const std::type_info& type, const char* layout) noexcept {
  return std::strcmp(typeid(type).name(), layout) == 0;
}

void* asBase(void* object, const std::type_info& type, const std::type_info& wanted) noexcept {
  if (type == wanted) return object;
  if (laidOutAs(type, "N10__cxxabiv120__si_class_type_infoE"))
    return asBase(object, *static_cast<const OneBase&>(type).base, wanted);
  if (laidOutAs(type, "N10__cxxabiv121__vmi_class_type_infoE")) {
    const auto& many = static_cast<const ManyBases&>(type);
    for (unsigned i = 0; i < many.count; ++i) {
      const BaseEntry& entry = many.bases[i];
      if ((entry.offsetFlags & 1) != 0) continue;
      void* base = static_cast<char*>(object) + (entry.offsetFlags >> 8);
      if (void* found = asBase(base, *entry.base, wanted)) return found;
    }
  }
  return nullptr;
}

}  // namespace

void platform::SetThrowHandler(ThrowHandler handler) noexcept { gThrowHandler = handler; }

void* platform::ThrownAs(void* object, const std::type_info& type,
                         const std::type_info& wanted) noexcept {
  return asBase(object, type, wanted);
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

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*)(void*)) {
  if (type != nullptr && tavlo::gThrowHandler != nullptr) tavlo::gThrowHandler(object, *type);
  if (type != nullptr && tavlo::platform::ThrownAs<std::bad_alloc>(object, *type) != nullptr) {
    std::fputs("tavlo: out of memory\n", stderr);
    std::_Exit(3);
  }
  std::fprintf(stderr, "tavlo: stopped by an exception (%s)\n",
               type != nullptr ? type->name() : "unknown");
  std::abort();
}

}  // extern "C"
#endif

#if TAVLO_NEEDS_STACK_GUARD
extern "C" {

// The value the stack protector's checks compare with, and what they call when one fails.
std::uintptr_t __stack_chk_guard = 0x7a1f5c3du;

[[noreturn]] void __stack_chk_fail() {
  std::fputs("tavlo: stack smashing detected\n", stderr);
  std::abort();
}

}  // extern "C"
#endif
