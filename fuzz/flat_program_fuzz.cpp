// Expressions of any bytes (up to the first NUL byte), compiled to a FlatProgram in every
// option mode and run on records whose values the remaining bytes choose: wherever the
// program answers, the interpreter, run on a map of the same entries, gives the same value
// and no error.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/fuzz_input.hpp"
#include "kesso/flat_program.hpp"
#include "kesso/interpreter.hpp"
#include "kesso/parser.hpp"
#include "kesso/testing/expression_tokens.hpp"
#include "kesso/testing/flat_record_generator.hpp"
#include "kesso/testing/option_modes.hpp"
#include "value/print.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = kesso::testing::ExpressionTokens();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<std::string_view> parts =
      tavlo::fuzzing::SplitInput(std::string_view(reinterpret_cast<const char*>(bytes), size), 2);
  auto [ast, err] = kesso::Parse(parts[0]);
  if (err) return 0;
  tavlo::fuzzing::ByteReader choices(parts[1]);
  kesso::testing::FlatRecordGenerator gen(choices);
  for (const kesso::InterpreterOptions& mode : kesso::testing::AllOptionModes()) {
    const std::optional<kesso::FlatProgram> program = kesso::FlatProgram::Compile(ast, mode);
    if (!program) continue;
    const kesso::Interpreter interp = kesso::NewInterpreter(ast, mode);
    for (int r = 0; r < 4; ++r) {
      const std::vector<std::optional<tavlo::Value>> record = gen.record(program->Names().size());
      const std::optional<tavlo::Value> got = program->Run(record);
      if (!got) continue;
      const tavlo::Value map = kesso::testing::MapOf(program->Names(), record);
      const kesso::RunResult want = interp.Run(map);
      if (want.err || !tavlo::SameValue(*got, want.value)) {
        std::cerr << "flat program differs for " << parts[0] << " on " << tavlo::ToString(map)
                  << ": " << tavlo::ToString(*got) << " vs "
                  << (want.err ? want.err.Message() : tavlo::ToString(want.value)) << "\n";
        std::abort();
      }
    }
  }
  return 0;
}
