// Compares the ways a run reads a record's entries (kesso::testing): the Interpreter reading
// them by name through a NameSource, the Interpreter on a map of them, and FlatProgram reading
// them by slot. Some entries may be unavailable, as a host's that fail to convert: a run that
// reads one fails where it reads it, and one that does not read it gives the map's result.
// Shared by the unit test and the fuzz target.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesso/flat_program.hpp"
#include "kesso/interpreter.hpp"
#include "value/function.hpp"
#include "value/print.hpp"
#include "value/value.hpp"

namespace kesso::testing {

// One slot per name; `unavailable[i]` marks an entry the host cannot give.
struct TestRecord {
  std::vector<std::string> names;
  std::vector<std::optional<tavlo::Value>> slots;
  std::vector<char> unavailable;
};

// The record as both readers see it, noting whether an unavailable entry was asked for.
class TestRecordReader final : public FlatRecord, public NameSource {
 public:
  explicit TestRecordReader(const TestRecord& record) : r_(record) {}
  bool Entry(std::size_t slot, const tavlo::Value*& entry) override {
    if (r_.unavailable[slot]) return false;
    entry = r_.slots[slot] ? &*r_.slots[slot] : nullptr;
    return true;
  }
  std::expected<const tavlo::Value*, std::string> Entry(std::string_view name) override {
    for (std::size_t slot = 0; slot < r_.names.size(); ++slot) {
      if (r_.names[slot] != name) continue;
      if (r_.unavailable[slot]) {
        readUnavailable = true;
        return std::unexpected(std::string("unavailable"));
      }
      return r_.slots[slot] ? &*r_.slots[slot] : nullptr;
    }
    return nullptr;
  }
  bool readUnavailable = false;

 private:
  const TestRecord& r_;
};

// The reference: the record as a map, an unavailable entry as a lazy value that notes being
// called and fails (the interpreter reads a lazy value as what it returns).
inline tavlo::Value ReferenceMapOf(const TestRecord& r, std::shared_ptr<bool> called) {
  tavlo::Value map = tavlo::Value::NewMap();
  for (std::size_t i = 0; i < r.names.size(); ++i) {
    if (r.unavailable[i]) {
      map.asMap().set(r.names[i], tavlo::MakeFunction(
                                      {{}, false, {tavlo::FuncType::Int64}},
                                      [called](std::span<const tavlo::Value>) -> tavlo::CallResult {
                                        *called = true;
                                        return std::unexpected(std::string("unavailable"));
                                      }));
    } else if (r.slots[i]) {
      map.asMap().set(r.names[i], *r.slots[i]);
    }
  }
  return map;
}

inline std::string Outcome(const RunResult& r) {
  return r.err ? "error at " + std::to_string(r.err.Offset()) + "+" +
                     std::to_string(r.err.Length()) + ": " + r.err.Message()
               : tavlo::ToString(r.value);
}

// Empty when the readers agree on `record`, else what differs. `program`, when given, is
// the flat form of the interpreter's tree.
inline std::string CompareReads(const Interpreter& interp, const FlatProgram* program,
                                const TestRecord& record) {
  TestRecordReader reader(record);
  const RunResult got = interp.Run(static_cast<NameSource&>(reader));
  auto called = std::make_shared<bool>(false);
  const RunResult want = interp.Run(ReferenceMapOf(record, called));
  const std::string both = ": by name " + Outcome(got) + ", on the map " + Outcome(want);
  if (reader.readUnavailable) {
    // Both fail where the entry is read (a message may show the record, which a run by name
    // holds as an empty map, so only the places are compared).
    if (!got.err || !want.err || got.err.Offset() != want.err.Offset() ||
        got.err.Length() != want.err.Length())
      return "an unavailable entry read" + both;
  } else {
    if (*called) return "the map's run read an entry the run by name did not" + both;
    if (static_cast<bool>(got.err) != static_cast<bool>(want.err) ||
        (got.err ? got.err.Offset() != want.err.Offset() || got.err.Length() != want.err.Length()
                 : !tavlo::SameValue(got.value, want.value)))
      return "different results" + both;
  }
  if (program != nullptr) {
    TestRecordReader flatReader(record);
    const std::optional<tavlo::Value> flat = program->Run(static_cast<FlatRecord&>(flatReader));
    if (flat && (got.err || reader.readUnavailable || !tavlo::SameValue(*flat, got.value)))
      return "the flat program answered " + tavlo::ToString(*flat) + both;
  }
  return {};
}

}  // namespace kesso::testing
