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
#include <string_view>

#include "kesso/error.hpp"
#include "kesso/expr.hpp"
#include "kesso/options.hpp"
#include "value/value.hpp"

namespace kesso {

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

 private:
  // Evaluation of one node. `fromSelect` is true when the node is an operand of a field
  // select or a whole `where` condition (a missing name then never reads as its own text);
  // `depth` counts the levels above it (the counter of the walk's NestingLevel).
  RunResult run(const Node* ast, const tavlo::Value& value, bool fromSelect,
                std::size_t& depth) const;
  RunResult identifier(const Node& ast, const tavlo::Value& value, bool fromSelect) const;
  RunResult arithmetic(const Node& ast, const tavlo::Value& value, std::size_t& depth) const;
  RunResult comparison(const Node& ast, const tavlo::Value& value, std::size_t& depth) const;
  RunResult index(const Node& ast, const tavlo::Value& value, std::size_t& depth) const;
  RunResult membership(const Node& ast, const tavlo::Value& value, std::size_t& depth) const;
  RunResult timeOrder(const Node& ast, const tavlo::Value& value, std::size_t& depth) const;
  RunResult where(const Node& ast, const tavlo::Value& value, std::size_t& depth) const;
  RunResult call(const Node& ast, const tavlo::Value& value, std::size_t& depth) const;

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
