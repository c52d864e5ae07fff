// tavlo: type structured data on the command line, patch piped data, query it and evaluate
// expressions against it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cli/app.hpp"
#include "cli/options.hpp"
#include "tavlo/mapped_file.hpp"
#include "value/internal/platform.hpp"

#if TAVLO_HAS_MALLOC_ARENAS
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace {

int run(int argc, char** argv) {
  tavlo::cli::CommandLine cmd = tavlo::cli::ParseCommandLine(argc, argv);
  if (!cmd.options) {
    std::fputs(cmd.err.c_str(), stderr);
    if (!cmd.out.empty() && (std::fputs(cmd.out.c_str(), stdout) < 0 || std::fflush(stdout) != 0))
      return tavlo::cli::kExitIO;
    return cmd.exitCode;
  }
  // The result stays reachable until the process ends; freeing it value by value would
  // only cost time.
  static auto* result = new tavlo::Value();
  return tavlo::cli::Run(*cmd.options, tavlo::cli::Streams{}, result);
}

}  // namespace

int main(int argc, char** argv) {
#if TAVLO_HAS_MALLOC_ARENAS
  // Under a limit on address space (ulimit -v) each thread's allocator arena reserves 64 MiB
  // of it, and a thread whose arena cannot grow tries a fresh reservation again on every
  // allocation: running out of memory on threads took seconds instead of a fraction of one.
  // One arena for all threads fails at once.
  if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    ::mallopt(M_ARENA_MAX, 1);
#endif
  // A closed pipe is reported as a write failure (exit 4) rather than killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The input stays mapped until the process ends, which unmaps it for less.
  tavlo::MappedFile::KeepMappingsUntilExit();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Input that asks for more memory than there is could not be processed. The message
    // needs no allocation; what is buffered for standard output is dropped.
    std::fputs("tavlo: out of memory\n", stderr);
    std::_Exit(tavlo::cli::kExitBadInput);
  }
}
