# WASI without threads: Threads::Threads links nothing (the code starts no thread there, see
# value/internal/platform.hpp). CMake's own module would take a check that only compiles for
# a library that links.
set(Threads_FOUND TRUE)
set(CMAKE_THREAD_LIBS_INIT "")
if(NOT TARGET Threads::Threads)
  add_library(Threads::Threads INTERFACE IMPORTED)
endif()
