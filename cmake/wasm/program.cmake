# The program built for wasm32-wasi (cmake/wasm/wasm32-wasi.cmake, scripts/build-wasm.sh).
# Only the program is built: no tests, benchmarks or Python module. What the system lacks
# is told apart in value/internal/platform.hpp.

# CLI11 would read paths with <filesystem>, which the wasm32 libc++ lacks.
add_compile_definitions(CLI11_HAS_FILESYSTEM=0)
# signal() for SIGPIPE, from wasi-libc's emulation.
add_compile_definitions(_WASI_EMULATED_SIGNAL)
link_libraries(wasi-emulated-signal)
# The native program has a stack of megabytes for deep values; wasm-ld's default is 64 KiB.
add_link_options(-Wl,-z,stack-size=8388608)
# A throw has no way to unwind here (value/platform.cpp ends the program instead), so no
# unwinding tables are made.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-asynchronous-unwind-tables>)
