// A standalone driver for the fuzz targets, so they also run where no coverage-guided fuzzer
// is available (and in CI under the sanitizers).
//
//   target [--iterations N] [FILE | DIR]...
//   target --write-seeds DIR
//
// It replays each FILE, and in each DIR the committed cases (files named `seed-*` and
// `regress-*`; whatever else a fuzzer left there is skipped, so the run is the same on every
// machine). Then it feeds N pseudo-random inputs (default 20000 without paths, none with
// paths unless asked) built from the target's seed alphabet by splicing, repeating and
// flipping fragments. Any crash, leak or sanitizer report fails it; when a check stops the
// target (abort), the input that did it is saved as `failed-input` in the working directory.
// --write-seeds saves the longer fragments of the alphabet (whole documents) as seed files,
// the starting corpus of a coverage-guided run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Fragments typical of the target's input language; defined by each target.
extern const std::vector<std::string> kFuzzSeeds;

namespace {

const std::string* current = nullptr;

void saveCurrentInput(int) {
  if (current != nullptr) {
    const int fd = ::open("failed-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, current->data(), current->size());
      ::close(fd);
    }
  }
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

void runOne(const std::string& data) {
  current = &data;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  current = nullptr;
}

void replayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(2);
  }
  runOne(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

bool isCommittedCase(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name.starts_with("seed-") || name.starts_with("regress-");
}

// Replays `path`; returns how many cases ran.
std::size_t replay(const std::filesystem::path& path) {
  if (!std::filesystem::is_directory(path)) {
    replayFile(path);
    return 1;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    if (entry.is_regular_file() && isCommittedCase(entry.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) replayFile(file);
  return files.size();
}

void generate(long iterations) {
  std::mt19937_64 rng(12345);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (long it = 0; it < iterations; ++it) {
    std::string input;
    const std::size_t parts = 1 + pick(12);
    for (std::size_t p = 0; p < parts; ++p) {
      const std::string& seed = kFuzzSeeds[pick(kFuzzSeeds.size())];
      switch (pick(6)) {
        case 0:  // a fragment of a seed
          if (!seed.empty()) {
            std::size_t a = pick(seed.size()), b = pick(seed.size() - a + 1);
            input += seed.substr(a, b);
          }
          break;
        case 1:  // a random byte
          input.push_back(static_cast<char>(pick(256)));
          break;
        case 2:  // a repeated seed, for nesting and long runs
          for (std::size_t r = 0, n = 1 + pick(50); r < n; ++r) input += seed;
          break;
        default:
          input += seed;
      }
    }
    runOne(input);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGABRT, saveCurrentInput);
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    std::size_t n = 0;
    for (const std::string& seed : kFuzzSeeds) {
      if (seed.size() < 8) continue;
      char name[32];
      std::snprintf(name, sizeof name, "seed-%02zu", n++);
      std::ofstream(std::filesystem::path(argv[2]) / name, std::ios::binary) << seed;
    }
    return 0;
  }
  long iterations = -1;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--iterations" && i + 1 < argc)
      iterations = std::atol(argv[++i]);
    else
      paths.push_back(arg);
  }
  std::size_t replayed = 0;
  for (const auto& path : paths) replayed += replay(path);
  if (iterations < 0) iterations = paths.empty() ? 20000 : 0;
  generate(iterations);
  std::cout << replayed << " cases replayed, " << iterations << " inputs generated\n";
  return 0;
}
