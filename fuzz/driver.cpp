// A standalone driver for the fuzz targets, so they also run where no coverage-guided fuzzer
// is available (and in CI under the sanitizers). With file arguments it replays them; without,
// it feeds a fixed number of pseudo-random inputs built from the target's seed alphabet by
// splicing, repeating and flipping fragments. Any crash, leak or sanitizer report fails it.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Fragments typical of the target's input language; defined by each target.
extern const std::vector<std::string> kFuzzSeeds;

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) != "--iterations") {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
    return 0;
  }
  const long iterations = argc > 2 ? std::atol(argv[2]) : 20000;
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
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::cout << iterations << " inputs ran\n";
  return 0;
}
