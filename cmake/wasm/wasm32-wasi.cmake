# Cross-compiles for wasm32-wasi with Debian's clang 16, lld 16, wasi-libc and the wasm32
# builds of libc++ and libc++abi (scripts/build-wasm.sh installs them and uses this file).
# Libraries built for the target are looked up under TAVLO_WASM_PREFIX only.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# Platform/WASI.cmake beside this file describes the system to CMake.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")

set(TAVLO_WASM_LLVM "/usr/lib/llvm-16" CACHE PATH "The LLVM 16 installation")
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_AR llvm-ar-16 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-16 CACHE FILEPATH "")
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# wasi-libc's headers and libraries are under /usr/{include,lib}/wasm32-wasi. clang's own
# search path for this target ends in the host's /usr/include, which must not be seen, and
# lacks the wasm32 libc++ headers: the path is given in full, in clang's usual order.
set(tavlo_wasm_libc_include "-nostdlibinc -idirafter /usr/include/wasm32-wasi")
set(CMAKE_C_FLAGS_INIT "${tavlo_wasm_libc_include}")
set(CMAKE_CXX_FLAGS_INIT
  "-isystem ${TAVLO_WASM_LLVM}/include/wasm32-wasi/c++/v1 ${tavlo_wasm_libc_include}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")

# Checks build a static library rather than running anything.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
if(DEFINED ENV{TAVLO_WASM_PREFIX})
  set(TAVLO_WASM_PREFIX "$ENV{TAVLO_WASM_PREFIX}" CACHE PATH "Libraries built for wasm32-wasi")
endif()
set(CMAKE_FIND_ROOT_PATH "${TAVLO_WASM_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "${TAVLO_WASM_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
