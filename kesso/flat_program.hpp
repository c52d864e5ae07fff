// A quicker way to run one tree against many records that a host holds in its own form
// (Python dicts, database rows). The host hands over only the entries under the names the
// tree reads, one slot per name, and no map is built; the walk itself is a flat array of
// steps over borrowed values.
//
//   std::optional<kesso::FlatProgram> program = kesso::FlatProgram::Compile(ast, options);
//   // per record: slots[i] holds the record's entry under program->Names()[i], if any
//   if (std::optional<tavlo::Value> v = program->Run(slots)) use(*v);
//   else use(interpreter.Run(recordAsMap));   // this record needs the Interpreter
//
// It covers the common conditions: names, literals, comparisons, arithmetic, signs, and/or/not,
// in, contains, startswith and endswith.
// A tree with any other part (a field select, an index, `where`, a call, `@`, …) does not
// compile. A record it cannot answer gives nullopt: a slot holding a host function (which may
// be lazy), a missing name in strict mode, list concatenation, and every run that would fail.
// Where it answers, the value is the one Interpreter::Run gives for a map of those entries.
//
// Public header of the kesso library; kesso/kesso.hpp lists the others.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kesso/expr.hpp"
#include "kesso/options.hpp"
#include "value/value.hpp"

namespace kesso {

// A record whose entries the program reads as it needs them, so that a condition decided
// early never fetches the rest (the host's lookups and conversions are most of the cost).
class FlatRecord {
 public:
  virtual ~FlatRecord() = default;
  // Sets `entry` to the record's entry under Names()[slot], null when it has none; it stays
  // valid until Run returns. False when the host cannot give it (the record then needs the
  // interpreter). A slot may be asked for more than once.
  virtual bool Entry(std::size_t slot, const tavlo::Value*& entry) = 0;
};

class FlatProgram {
 public:
  // The program for `ast` run with `options` (StrictMode, UnquotedStrings), or nullopt when
  // the tree has parts it does not cover. An empty tree compiles and gives null.
  static std::optional<FlatProgram> Compile(const NodePtr& ast,
                                            const InterpreterOptions& options = {});

  // The names a record's slots stand for, in slot order (that of NamesReadBy).
  const std::vector<std::string>& Names() const noexcept { return names_; }

  // The value of the tree for the record whose entry under Names()[i] is record[i] (nullopt:
  // the record has no such entry), or nullopt when the record needs the Interpreter. A
  // record of another size than Names() is never answered. Safe from several threads at once.
  std::optional<tavlo::Value> Run(std::span<const std::optional<tavlo::Value>> record) const;
  // The same for a record read through `record`.
  std::optional<tavlo::Value> Run(FlatRecord& record) const;

 private:
  struct Step {
    NodeType type = NodeUnknown;
    bool negate = false;     // a sign step: "-"
    std::int32_t left = -1;  // operand steps; -1 stands for an absent operand (null)
    std::int32_t right = -1;
    std::uint32_t slot = 0;      // a name step: its slot
    const Node* node = nullptr;  // a name's or literal's node, for its value
  };
  using Record = FlatRecord&;

  FlatProgram() = default;
  // Appends the steps of `node`; the index of its step, -1 for no node, or nullopt when the
  // subtree has uncovered parts or lies deeper than the interpreter walks.
  std::optional<std::int32_t> add(const Node* node, std::size_t depth);
  // The value of step `i`: a pointer into the record or the tree when it is a name or a
  // literal, else computed into `scratch`; null when the record needs the Interpreter.
  const tavlo::Value* operand(std::int32_t i, Record record,
                              std::optional<tavlo::Value>& scratch) const;
  bool eval(const Step& step, Record record, tavlo::Value& out) const;
  // The truth value (toBool) of step `i`: 0 or 1, or -1 when the record needs the
  // interpreter. Conditions give it without building a Value.
  int truth(std::int32_t i, Record record) const;
  // 0 or 1 for a step that gives a boolean (and, or, not, a comparison), else -1.
  int condition(const Step& step, Record record) const;
  static bool isCondition(NodeType type) noexcept;
  // `in` and `contains`: whether `container` (a list, a map, or anything read as text) holds
  // `needle`.
  static bool member(const tavlo::Value& container, const tavlo::Value& needle);
  bool arithmetic(const Step& step, const tavlo::Value& l, const tavlo::Value& r,
                  tavlo::Value& out) const;

  NodePtr ast_;  // keeps the nodes the steps point to
  std::vector<Step> steps_;
  std::int32_t root_ = -1;
  std::vector<std::string> names_;
  bool strict_ = false;
  bool unquoted_ = false;
};

}  // namespace kesso
