// The parser of the expression language: text in, syntax tree (kesso/expr.hpp) out.
//
//   auto [ast, err] = kesso::Parse("price > 10 and tags contains \"x\"");
//   if (err) {
//     std::cerr << err.Message() << " at offset " << err.Offset() << "\n"
//               << err.Pretty(expression) << "\n";
//   }
//   // With an example of the data the expression will see, Parse also type-checks it:
//   auto [ast2, err2] = kesso::Parse("price > 10", example, {kesso::UnquotedStrings});
//
// Arithmetic between number literals is folded while parsing (`1 + 2 * 3` is the literal
// 7), so a division by a literal zero is reported here. A successful parse may still give
// no tree at all (for an expression such as `*`); evaluating that gives null.
//
// Public header of the kesso library; kesso/kesso.hpp lists the others.
#pragma once

#include <string_view>

#include "kesso/error.hpp"
#include "kesso/expr.hpp"
#include "kesso/options.hpp"
#include "value/value.hpp"

namespace kesso {

struct [[nodiscard]] ParseResult {
  NodePtr ast;  // may be empty, also on success
  Error err;
};

// Lexes and parses `expression`. When `types` is not null it is an example of the data the
// expression will run against, and the tree is also type-checked against it (a type error
// comes back together with the tree). `options` only matter to the type check.
ParseResult Parse(std::string_view expression, const tavlo::Value& types = tavlo::Value(),
                  const InterpreterOptions& options = {});

}  // namespace kesso
