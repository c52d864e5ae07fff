// Expressions of any bytes (up to the first NUL byte) that read names only, run in every
// option mode on records whose values, and which entries the host cannot give, the remaining
// bytes choose: the interpreter reading the record by name agrees with its run on the map of
// the same entries (an entry it cannot give standing as a lazy value that fails), and the
// flat program, where the tree compiles to one, answers only what the run by name gives.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/fuzz_input.hpp"
#include "kesso/flat_program.hpp"
#include "kesso/interpreter.hpp"
#include "kesso/names_read.hpp"
#include "kesso/parser.hpp"
#include "kesso/testing/expression_tokens.hpp"
#include "kesso/testing/flat_record_generator.hpp"
#include "kesso/testing/option_modes.hpp"
#include "kesso/testing/record_reads.hpp"
#include "value/print.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = kesso::testing::ExpressionTokens();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<std::string_view> parts =
      tavlo::fuzzing::SplitInput(std::string_view(reinterpret_cast<const char*>(bytes), size), 2);
  auto [ast, err] = kesso::Parse(parts[0]);
  if (err) return 0;
  const kesso::NamesRead read = kesso::NamesReadBy(ast);
  if (read.wholeValue) return 0;
  tavlo::fuzzing::ByteReader choices(parts[1]);
  kesso::testing::FlatRecordGenerator gen(choices);
  for (const kesso::InterpreterOptions& mode : kesso::testing::AllOptionModes()) {
    const std::optional<kesso::FlatProgram> program = kesso::FlatProgram::Compile(ast, mode);
    const kesso::Interpreter interp = kesso::NewInterpreter(ast, mode);
    for (int r = 0; r < 4; ++r) {
      const kesso::testing::TestRecord record{read.names, gen.record(read.names.size()),
                                              gen.unavailable(read.names.size())};
      const std::string diff =
          kesso::testing::CompareReads(interp, program ? &*program : nullptr, record);
      if (!diff.empty()) {
        std::cerr << "record reads differ for " << parts[0] << " on "
                  << tavlo::ToString(
                         kesso::testing::ReferenceMapOf(record, std::make_shared<bool>()))
                  << ": " << diff << "\n";
        std::abort();
      }
    }
  }
  return 0;
}
