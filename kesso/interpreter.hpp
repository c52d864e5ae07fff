// Evaluates a syntax tree against a value.
//
//   auto [ast, err] = kesso::Parse("price > 10 and tags contains \"x\"");
//   if (err) { /* report err.Message() at err.Offset() */ }
//   kesso::Interpreter interp = kesso::NewInterpreter(ast, {kesso::UnquotedStrings});
//   for (const tavlo::Value& item : items) {
//     auto [value, runErr] = interp.Run(item);   // value is a tavlo::Value
//   }
//
// Names are looked up in the value the expression runs against; `@` is that value itself.
// Host callables (tavlo::Function) in the data are called by name (`f(1, x)`), and a
// callable without parameters reads as the value it returns. A host function that fails
// becomes an Error at the node that called it. Host functions run synchronously during Run
// and must not change the data the expression is running against.
//
// An interpreter holds its tree by shared reference and keeps no state between runs; Run
// may be called any number of times, also from several threads at once. Trees from the
// parser are at most tavlo::kMaxNestingDepth levels deep; deeper hand-built trees are
// refused with an error instead of exhausting the stack.
//
// Public header of the kesso library; kesso/kesso.hpp lists the others.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kesso/error.hpp"
#include "kesso/expr.hpp"
#include "kesso/options.hpp"
#include "value/value.hpp"

namespace kesso {

// A record whose top-level entries the interpreter asks for by name as it reads them, so a
// host (Python dicts, database rows) converts only what a run reads, once, and an entry it
// cannot give fails the run only where the run reads it.
class NameSource {
 public:
  virtual ~NameSource() = default;
  // The record's entry under `name`, or null when it has none; it stays valid until Run
  // returns. An error message when the host cannot give it: the run then fails at the name
  // with "cannot read NAME: MESSAGE". A name may be asked for more than once.
  virtual std::expected<const tavlo::Value*, std::string> Entry(std::string_view name) = 0;
};

struct [[nodiscard]] RunResult {
  tavlo::Value value;  // null when err is set
  Error err;
};

class Interpreter {
 public:
  Interpreter(NodePtr ast, bool strict, bool unquoted)
      : ast_(std::move(ast)), strict_(strict), unquoted_(unquoted) {}

  // Evaluates the tree against `value`. An absent tree gives null.
  RunResult Run(const tavlo::Value& value) const;
  // Evaluates the tree against a map holding the entries `record` gives. For trees that do
  // not read their input as a whole (NamesReadBy(ast).wholeValue is false): `@` reads an
  // empty map here.
  RunResult Run(NameSource& record) const;

 private:
  // The state of one run: the nesting depth (the counter of the walk's NestingLevel), and
  // where the top-level names come from when a NameSource gives them.
  struct Walk {
    std::size_t depth = 0;
    const tavlo::Value* top = nullptr;  // the stand-in for the record's map
    NameSource* source = nullptr;
  };
  struct Entry {
    const tavlo::Value* value = nullptr;
    Error err;
  };
  // `subject`'s entry under `name` (null when it has none); the NameSource's for the record.
  Entry entry(const Node& ast, const tavlo::Value& subject, std::string_view name,
              Walk& walk) const;

  // Evaluation of one node. `fromSelect` is true when the node is an operand of a field
  // select or a whole `where` condition (a missing name then never reads as its own text);
  // `walk.depth` counts the levels above it.
  RunResult run(const Node* ast, const tavlo::Value& value, bool fromSelect, Walk& walk) const;
  RunResult identifier(const Node& ast, const tavlo::Value& value, bool fromSelect,
                       Walk& walk) const;
  RunResult arithmetic(const Node& ast, const tavlo::Value& value, Walk& walk) const;
  RunResult comparison(const Node& ast, const tavlo::Value& value, Walk& walk) const;
  RunResult index(const Node& ast, const tavlo::Value& value, Walk& walk) const;
  RunResult membership(const Node& ast, const tavlo::Value& value, Walk& walk) const;
  RunResult timeOrder(const Node& ast, const tavlo::Value& value, Walk& walk) const;
  RunResult where(const Node& ast, const tavlo::Value& value, Walk& walk) const;
  RunResult call(const Node& ast, const tavlo::Value& value, Walk& walk) const;

  NodePtr ast_;
  bool strict_;
  bool unquoted_;
};

// An interpreter for `ast` (which may be empty). StrictMode and UnquotedStrings switch the
// modes on; other option values are ignored.
Interpreter NewInterpreter(NodePtr ast, const InterpreterOptions& options = {});

struct [[nodiscard]] LazyResult {
  tavlo::Value value;
  bool ok = false;  // true when v was a lazy value and its call succeeded
  Error err;        // the call failed (at `ast`)
};
// Calls `v` when it is a lazy value.
LazyResult resolveLazyValue(const Node& ast, const tavlo::Value& v);

// Bounds of a resolved index into a list (list-like input) or a String (by code points);
// any other input passes. Errors are at `ast`, the index node.
Error checkBounds(const Node& ast, const tavlo::Value& input, std::int64_t idx);
Error checkStringBounds(const Node& ast, std::int64_t length, std::int64_t idx);

struct [[nodiscard]] ArgResult {
  tavlo::Value value;
  Error err;
};
// Prepares argument `idx` (0-based) of `funcName` for a parameter of type `target`.
ArgResult convertFunctionArg(const Node& ast, std::string_view funcName, std::size_t idx,
                             const tavlo::Value& value, tavlo::FuncType target);

}  // namespace kesso
