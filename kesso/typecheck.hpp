// The type checker: finds mistakes in an expression before it runs, by inferring a small
// structural type (a schema) for every node from an example of the data.
//
//   auto [ast, err] = kesso::Parse("price > 10");
//   kesso::Error typeErr = kesso::TypeCheck(ast, example, {kesso::UnquotedStrings});
//   // or in one step: kesso::Parse("price > 10", example, {kesso::UnquotedStrings})
//
// Nothing is evaluated: host functions in the example are looked at, never called. What the
// checker cannot tell is "unknown", which most operators accept.
//
// Public header of the kesso library; kesso/kesso.hpp lists the others.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesso/error.hpp"
#include "kesso/expr.hpp"
#include "kesso/options.hpp"
#include "value/value.hpp"

namespace kesso {

// The type names of schemas.
using valueType = std::string_view;
inline constexpr valueType kTypeBoolean = "boolean";
inline constexpr valueType kTypeNumber = "number";
inline constexpr valueType kTypeString = "string";
inline constexpr valueType kTypeArray = "array";
inline constexpr valueType kTypeObject = "object";
inline constexpr valueType kTypeFunction = "function";
inline constexpr valueType kTypeUnknown = "unknown";

struct schema;
using SchemaPtr = std::shared_ptr<const schema>;

struct schema {
  valueType typeName = kTypeUnknown;
  SchemaPtr items;                              // array: the items
  std::map<std::string, SchemaPtr> properties;  // object: by property name
  std::vector<SchemaPtr> parameters;            // function: in order
  SchemaPtr result;                             // function: the result
  // array: the number of items, when every list the schema stands for has the same. A list
  // of two items can be an index range, any other list cannot.
  std::optional<std::size_t> count;
  // string: the schema stands for Bytes, which are text to every operator but have no
  // computed `length`, `lower` or `upper`.
  bool bytes = false;

  // `array[number]`, `function(number, string)->boolean`, `object{[id name]}` (property names
  // in ascending order), or the type name.
  std::string String() const;
};

// The three shared schemas; every other schema is made fresh.
const SchemaPtr& schemaBool();
const SchemaPtr& schemaNumber();
const SchemaPtr& schemaString();

std::shared_ptr<schema> newSchema(valueType typeName);

inline bool isArray(const SchemaPtr& s) noexcept { return s && s->typeName == kTypeArray; }
inline bool isFunction(const SchemaPtr& s) noexcept { return s && s->typeName == kTypeFunction; }
inline bool isNumber(const SchemaPtr& s) noexcept { return s && s->typeName == kTypeNumber; }
inline bool isObject(const SchemaPtr& s) noexcept { return s && s->typeName == kTypeObject; }
inline bool isString(const SchemaPtr& s) noexcept { return s && s->typeName == kTypeString; }
inline bool isUnknown(const SchemaPtr& s) noexcept { return !s || s->typeName == kTypeUnknown; }

// The schema of an example value. Structures nested deeper than tavlo::kMaxNestingDepth are
// "unknown" below that depth.
SchemaPtr getSchema(const tavlo::Value& value);

// Combines the schemas of list items: equal structures stay, differences become "unknown".
SchemaPtr mergeSchema(const SchemaPtr& a, const SchemaPtr& b);

class TypeChecker {
 public:
  TypeChecker(NodePtr ast, bool unquoted) : ast_(std::move(ast)), unquoted_(unquoted) {}

  // Checks the whole tree against the example `value`; the first failing node's error.
  Error Run(const tavlo::Value& value) const;

  struct [[nodiscard]] InferResult {
    SchemaPtr schema;  // of the whole expression; "unknown" for an empty tree
    Error err;
    // No operand was let through because its type could not be told. A certain check
    // promises that running the expression on the example fails with no ErrorKind::Type.
    bool certain = true;
  };
  // Run, keeping the schema inferred for the whole expression.
  InferResult Infer(const tavlo::Value& value) const;

 private:
  struct Subject;
  struct Checked;
  // The state of one check: `depth` is the counter of the walk's NestingLevel, `certain`
  // turns false where an unknown type lets an operand through.
  struct Walk {
    std::size_t depth = 0;
    bool certain = true;
  };
  // Checking of one node, and of the node kinds that need more than a line, in the shape of
  // the interpreter's walk. `fromSelect` is true when the node is an operand of a field
  // select or a whole `where` condition.
  Checked run(const Node* node, const Subject& subject, bool fromSelect, Walk& walk) const;
  Checked identifier(const Node& node, const Subject& subject, bool fromSelect, Walk& walk) const;
  Checked arithmetic(const Node& node, const Subject& subject, Walk& walk) const;
  Checked comparison(const Node& node, const Subject& subject, Walk& walk) const;
  // Membership and time order: any operands, a boolean result.
  Checked booleanOf(const Node& node, const Subject& subject, Walk& walk) const;
  Checked index(const Node& node, const Subject& subject, Walk& walk) const;
  Checked where(const Node& node, const Subject& subject, Walk& walk) const;
  Checked call(const Node& node, const Subject& subject, Walk& walk) const;
  // Both operands against the same subject, left first; false when one fails (its error is
  // in `l` or `r`).
  bool runBoth(const Node& node, const Subject& subject, Walk& walk, Checked& l, Checked& r) const;
  // An error at `node`.
  template <class... Args>
  static Checked fail(const Node& node, std::string_view format, const Args&... args);

  NodePtr ast_;
  bool unquoted_;
};

// A checker for `ast`; only UnquotedStrings matters to it.
TypeChecker NewTypeChecker(NodePtr ast, const InterpreterOptions& options = {});

// NewTypeChecker(ast, options).Run(types).
Error TypeCheck(NodePtr ast, const tavlo::Value& types, const InterpreterOptions& options = {});

}  // namespace kesso
