// Expressions of any bytes, run against sample records and against the same records keeping
// only the entries under the names the expression reads (NamesReadBy): both runs must give
// the same value, or both an error, in every option mode.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "kesso/interpreter.hpp"
#include "kesso/names_read.hpp"
#include "kesso/parser.hpp"
#include "kesso/testing/host_functions.hpp"
#include "kesso/testing/option_modes.hpp"
#include "tavlo/document.hpp"
#include "value/print.hpp"

// Each input goes through Parse and NamesReadBy, then one interpreter per option mode runs it
// twice on each sample record: on the record itself and on the copy that restricted makes. An
// input that does not parse ends early. The records are built on the first call and shared by all
// later inputs, so a run must leave them unchanged.
extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "price", "tags",    "items", "name", "length",     "upper", "@",       " > ",
    " == ",  " and ",   " or ",  "not ", " contains ", " in ",  " where ", " startsWith ",
    "\"x\"", "1",       "0",     "(",    ")",          "[",     "]",       "[0]",
    "[1:2]", ".",       ",",     " + ",  " * ",        " / ",   "add(",    "now",
    "  ",    "missing",
};

namespace {

std::vector<tavlo::Value> sampleRecords() {
  tavlo::ParseOptions options;
  options.EnableObjectDetection = true;
  std::vector<tavlo::Value> records;
  for (const char* text : {
           "price: 12, tags: [a, x], name: Alice, items: [{price: 1}, {price: 20, tags: [x]}]",
           "price: 0.5, name: \"\", length: 3, upper: u, other: {price: 2}",
           "tags: {a: 1, b: [x]}, items: [], missing: null, when: 2024-01-01T00:00:00Z",
       }) {
    auto [record, err] = tavlo::Unmarshal(text, options);
    if (err) std::abort();
    records.push_back(record);
  }
  const tavlo::Value add = kesso::testing::CheckedAdd();
  const tavlo::Value now =
      kesso::testing::Lazy(tavlo::FuncType::String, tavlo::Value("2024-01-01"));
  // Functions are ordinary entries here, so the restricted copy holds `add` only if NamesReadBy
  // reports that name. The third record gets neither function.
  records[0].asMap().set("add", add);
  records[1].asMap().set("now", now);
  return records;
}

tavlo::Value restricted(const tavlo::Value& record, const std::vector<std::string>& names) {
  tavlo::Value out = tavlo::Value::NewMap();
  // A name the record lacks is left out, not stored as null: names price and tags on the second
  // record give {price: 0.5}. The entries follow the order of the names, not the record's.
  for (const std::string& name : names)
    if (const tavlo::Value* v = record.asMap().find(name)) out.asMap().set(name, *v);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const std::vector<tavlo::Value> records = sampleRecords();
  const std::string_view expression(reinterpret_cast<const char*>(bytes), size);
  auto [ast, err] = kesso::Parse(expression);
  if (err) return 0;
  const kesso::NamesRead read = kesso::NamesReadBy(ast);
  // With wholeValue set, the names alone do not bound what is read, so a restricted record could
  // rightly give another result.
  if (read.wholeValue) return 0;
  for (const kesso::InterpreterOptions& mode : kesso::testing::AllOptionModes()) {
    const kesso::Interpreter interp = kesso::NewInterpreter(ast, mode);
    for (const tavlo::Value& record : records) {
      const kesso::RunResult full = interp.Run(record);
      const kesso::RunResult part = interp.Run(restricted(record, read.names));
      // Error texts may differ, only their presence counts. Once the flags agree, no error in the
      // full run means none in the other, so both values can be compared.
      if (bool(full.err) != bool(part.err) ||
          (!full.err && !tavlo::SameValue(full.value, part.value))) {
        std::cerr << "names read differ for " << expression << " on " << tavlo::ToString(record)
                  << "\n";
        std::abort();
      }
    }
  }
  return 0;
}
