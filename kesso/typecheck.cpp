/*
 * Infers what type an expression gives, and where it must fail, by walking its tree against an
 * example value instead of running it. The walk dispatches on the node type and hands down a
 * subject, which is the example at the top and an inferred schema after a dot or inside a `where`
 * condition. Results come back as a schema or an error, and the first error ends the walk. One
 * walk state, passed by reference, carries the nesting depth and the certainty flag, which this
 * code only ever clears. Schemas are passed around by shared pointer, so one already handed out is
 * copied before it is altered.
 */
#include "kesso/typecheck.hpp"

#include "kesso/internal/conversions.hpp"
#include "kesso/internal/functions.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/print.hpp"

namespace kesso {

using tavlo::Value;

namespace {

// Builds the schemas kept in the function-local statics further down. Each is handed to every
// caller, so nothing may change it after this returns.
SchemaPtr shared(valueType typeName) {
  auto s = std::make_shared<schema>();
  s->typeName = typeName;
  return s;
}

SchemaPtr unknown() { return newSchema(kTypeUnknown); }

// A missing count means that the number of items is not known, which differs from a count of 0 for
// an empty list.
SchemaPtr arrayOf(SchemaPtr items, std::optional<std::size_t> count = std::nullopt) {
  auto s = newSchema(kTypeArray);
  s->items = std::move(items);
  s->count = count;
  return s;
}

// Lets String() print a null item, parameter or result as unknown, so callers need not check for
// null first.
void appendSchema(std::string& out, const SchemaPtr& s) {
  if (!s) {
    out += kTypeUnknown;
    return;
  }
  out += s->String();
}

// `depth` is one counter for the whole recursion, so nested containers share a single limit.
SchemaPtr schemaOf(const Value& value, std::size_t& depth) {
  const tavlo::NestingLevel level(depth);
  // Past the limit a container becomes unknown instead of being descended into. Scalars are still
  // classified, since they cannot recurse.
  if (level.tooDeep() && !value.isScalar()) return unknown();
  switch (value.kind()) {
    case tavlo::Kind::Bool:
      return schemaBool();
    case tavlo::Kind::Int:
    case tavlo::Kind::Uint:
    case tavlo::Kind::Float:
      return schemaNumber();
    case tavlo::Kind::String:
      return schemaString();
    case tavlo::Kind::Bytes: {
      // Bytes share the type name of text, so operators treat both alike. The flag is what lets
      // length, lower and upper tell them apart.
      auto s = newSchema(kTypeString);
      s->bytes = true;
      return s;
    }
    case tavlo::Kind::Map: {
      auto s = newSchema(kTypeObject);
      for (const auto& [key, v] : value.asMap().entries())
        s->properties[key.str()] = schemaOf(v, depth);
      return s;
    }
    case tavlo::Kind::AnyMap: {
      auto s = newSchema(kTypeObject);
      // Property names are strings, so a key of another kind is stored under its text.
      for (const auto& [key, v] : value.asAnyMap().entries())
        s->properties[toString(key)] = schemaOf(v, depth);
      return s;
    }
    case tavlo::Kind::List: {
      SchemaPtr items;
      // `items` starts null, which the merge takes as "nothing yet". [1, 2] gives number items
      // with count 2, [1, "x"] gives unknown items with count 2, and an empty list leaves null,
      // replaced by unknown with count 0.
      for (const Value& item : value.asList()) items = mergeSchema(items, schemaOf(item, depth));
      return arrayOf(items ? items : unknown(), value.asList().size());
    }
    case tavlo::Kind::Function: {
      auto fn = getFunctionSchema(value);
      if (!fn) return unknown();
      // A callable without parameters stands for the value it computes.
      if ((*fn)->parameters.empty()) return (*fn)->result;
      return *fn;
    }
    default:
      return unknown();
  }
}

// Finds one schema that describes values of both. Null is neutral and gives the other side, while
// unknown absorbs: once a side is unknown the result stays so, whatever is merged in later.
SchemaPtr merge(const SchemaPtr& a, const SchemaPtr& b, std::size_t& depth) {
  if (!a) return b;
  if (!b) return a;
  const tavlo::NestingLevel level(depth);
  if (level.tooDeep()) return unknown();
  if (a->typeName == kTypeUnknown || b->typeName == kTypeUnknown || a->typeName != b->typeName)
    return unknown();
  // The count survives only when both sides agree: 2 and 2 stay 2, while 2 and 3 leave it open.
  if (a->typeName == kTypeArray)
    return arrayOf(merge(a->items, b->items, depth),
                   a->count == b->count ? a->count : std::nullopt);
  // Bytes and strings differ in the names length, lower and upper.
  if (a->bytes != b->bytes) return unknown();
  // Objects merge to the union of their properties. {a: number} with {b: string} has both names,
  // so a `where` condition over such items may use either one.
  if (a->typeName == kTypeObject) {
    auto s = newSchema(kTypeObject);
    // The properties are copied into a new schema because `a` may be in use elsewhere.
    s->properties = a->properties;
    for (const auto& [name, prop] : b->properties) {
      // try_emplace leaves an existing entry alone, so `added` is false exactly when both sides
      // have the name, and only then are the two property schemas merged.
      auto [it, added] = s->properties.try_emplace(name, prop);
      if (!added) it->second = merge(it->second, prop, depth);
    }
    return s;
  }
  return a;  // the same scalar type, or two functions (not compared)
}

// "map with keys [a, b]" for the properties of a schema (empty for any other schema).
std::string keysOf(const SchemaPtr& s) {
  std::string out = "map with keys [";
  bool first = true;
  if (isObject(s)) {
    for (const auto& [name, prop] : s->properties) {
      if (!first) out += ", ";
      first = false;
      out += name;
    }
  }
  out.push_back(']');
  return out;
}

// Reads the entries through sorted(), so the message does not depend on the order in which they
// were added.
std::string keysOf(const tavlo::Map& m) {
  std::string out = "map with keys [";
  bool first = true;
  for (const auto* e : m.sorted()) {
    if (!first) out += ", ";
    first = false;
    out += e->first;
  }
  out.push_back(']');
  return out;
}

std::string keysOf(const tavlo::AnyMap& m) {
  std::string out = "map with keys [";
  bool first = true;
  for (const auto* e : m.sorted()) {
    if (!first) out += ", ";
    first = false;
    out += toString(e->first);
  }
  out.push_back(']');
  return out;
}

// An argument fits a parameter when both are known and have the same type name.
bool compatibleSchemas(const SchemaPtr& param, const SchemaPtr& arg) noexcept {
  // Only the outermost type names are compared. An array of numbers therefore fits a parameter
  // that is an array of strings, and an unknown argument fits only a parameter that is itself
  // unknown.
  return param && arg && param->typeName == arg->typeName;
}

// Null stands both for a name that is absent and for a value that is no map; the caller reports
// the two alike.
const Value* lookupName(const Value& v, std::string_view name) {
  if (v.isMap()) return v.asMap().find(name);
  if (v.isAnyMap()) return v.asAnyMap().find(Value(name));
  return nullptr;
}

// The same array without its item count: a part of it, or what a filter kept.
SchemaPtr withoutCount(const SchemaPtr& s) {
  // `s` must not be null; callers test isArray first. Without a count the same pointer comes back,
  // otherwise a copy is changed, as the original may be shared.
  if (!s->count) return s;
  auto copy = std::make_shared<schema>(*s);
  copy->count.reset();
  return copy;
}

// The kind of an example as the names length, lower and upper see it; a list's items do
// not matter to them.
SchemaPtr kindOf(const Value& v) {
  // Answers without visiting the entries of a list or map, so asking for `length` on a large
  // example does not infer the schema of everything in it.
  if (v.isList()) return arrayOf(unknown());
  if (v.isMap() || v.isAnyMap()) return newSchema(kTypeObject);
  return getSchema(v);
}

}  // namespace

// Writes the type name followed by its parts: `[item]` for an array, `(p1, p2)->result` for a
// function, `{[a b]}` for an object. Object properties appear by name only, and neither the item
// count nor the bytes flag is shown, so schemas that differ can print the same.
std::string schema::String() const {
  std::string out(typeName);
  if (typeName == kTypeArray) {
    out.push_back('[');
    appendSchema(out, items);
    out.push_back(']');
  } else if (typeName == kTypeFunction) {
    out.push_back('(');
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (i) out += ", ";
      appendSchema(out, parameters[i]);
    }
    out += ")->";
    appendSchema(out, result);
  } else if (typeName == kTypeObject) {
    out += "{[";
    bool first = true;
    for (const auto& [name, prop] : properties) {
      if (!first) out.push_back(' ');
      first = false;
      out += name;
    }
    out += "]}";
  }
  return out;
}

// Created on the first call and shared from then on; C++ guarantees that the static is initialised
// once even with concurrent callers.
const SchemaPtr& schemaBool() {
  static const SchemaPtr s = shared(kTypeBoolean);
  return s;
}

const SchemaPtr& schemaNumber() {
  static const SchemaPtr s = shared(kTypeNumber);
  return s;
}

const SchemaPtr& schemaString() {
  static const SchemaPtr s = shared(kTypeString);
  return s;
}

// Gives a fresh schema that the caller may still fill in, unlike the shared scalar ones. Finish
// the changes before passing it on.
std::shared_ptr<schema> newSchema(valueType typeName) {
  auto s = std::make_shared<schema>();
  s->typeName = typeName;
  return s;
}

SchemaPtr getSchema(const Value& value) {
  std::size_t depth = 0;
  return schemaOf(value, depth);
}

// Either argument may be null. The result can be one of the arguments itself, not a copy, so it
// must not be modified.
SchemaPtr mergeSchema(const SchemaPtr& a, const SchemaPtr& b) {
  std::size_t depth = 0;
  return merge(a, b, depth);
}

// What a node is checked against: the example at the top, a schema below a field select or
// inside a `where` condition.
struct TypeChecker::Subject {
  // When set, the example takes precedence over the schema. It is a borrowed pointer, so the value
  // must outlive the walk.
  const Value* example = nullptr;
  SchemaPtr schema;
};

// On failure the schema is null, so test `err` before using it.
struct TypeChecker::Checked {
  SchemaPtr schema;
  Error err;
};

TypeChecker NewTypeChecker(NodePtr ast, const InterpreterOptions& options) {
  return TypeChecker(std::move(ast), hasOption(options, UnquotedStrings));
}

Error TypeCheck(NodePtr ast, const Value& types, const InterpreterOptions& options) {
  return NewTypeChecker(std::move(ast), options).Run(types);
}

// Keeps only the error, which is empty when the check passes; the inferred schema and the
// certainty are dropped.
Error TypeChecker::Run(const Value& value) const { return Infer(value).err; }

// The walk state is local to the call, so one run leaves nothing behind for the next. Certainty is
// returned along with an error too.
TypeChecker::InferResult TypeChecker::Infer(const Value& value) const {
  Subject top;
  top.example = &value;
  Walk walk;
  Checked c = run(ast_.get(), top, false, walk);
  if (c.err) return {nullptr, std::move(c.err), walk.certain};
  return {std::move(c.schema), {}, walk.certain};
}

template <class... Args>
TypeChecker::Checked TypeChecker::fail(const Node& node, std::string_view format,
                                       const Args&... args) {
  return {nullptr, NewTypeError(node.Offset, node.Length, format, args...)};
}

// Checks the left operand first and skips the right one if it fails, leaving `r` empty. That is
// why callers return `l.err ? l : r` when this gives false.
bool TypeChecker::runBoth(const Node& node, const Subject& subject, Walk& walk, Checked& l,
                          Checked& r) const {
  l = run(node.Left.get(), subject, false, walk);
  if (l.err) return false;
  r = run(node.Right.get(), subject, false, walk);
  return !r.err;
}

// `fromSelect` matters only when the node is itself a name: it then may not fall back to a bare
// string. Operators pass false on to their operands.
TypeChecker::Checked TypeChecker::run(const Node* node, const Subject& subject, bool fromSelect,
                                      Walk& walk) const {
  // A part the parser left out evaluates to null; what uses it sees "unknown", and gives up
  // certainty where that matters.
  if (!node) return {unknown(), {}};
  const tavlo::NestingLevel level(walk.depth);
  if (level.tooDeep())
    return {nullptr, NewError(node->Offset, node->Length, tavlo::NestingTooDeep("the expression"))};
  switch (node->Type) {
    case NodeIdentifier:
      return identifier(*node, subject, fromSelect, walk);
    case NodeLiteral:
      // A literal is typed from its own value by the same inference as the example data.
      return {getSchema(node->Value), {}};
    case NodeAdd:
    case NodeSubtract:
    case NodeMultiply:
    case NodeDivide:
    case NodeModulus:
    case NodePower:
      return arithmetic(*node, subject, walk);
    case NodeEqual:
    case NodeNotEqual:
    case NodeLessThan:
    case NodeLessThanEqual:
    case NodeGreaterThan:
    case NodeGreaterThanEqual:
      return comparison(*node, subject, walk);
    case NodeAnd:
    case NodeOr: {
      Checked l, r;
      // Operands of `and` and `or` may have any type, but both are still checked, so an error
      // inside either one surfaces.
      if (!runBoth(*node, subject, walk, l, r)) return l.err ? l : r;
      return {schemaBool(), {}};
    }
    case NodeNot: {
      Checked r = run(node->Right.get(), subject, false, walk);
      if (r.err) return r;
      return {schemaBool(), {}};
    }
    case NodeFieldSelect: {
      // For `a.b`, `a` is resolved in the current subject and its schema becomes the subject of
      // `b`. Passing true for the left side makes an unknown `a` an error even in unquoted mode.
      Checked l = run(node->Left.get(), subject, true, walk);
      if (l.err) return l;
      Subject inner;
      inner.schema = l.schema;
      return run(node->Right.get(), inner, true, walk);
    }
    case NodeArrayIndex:
      return index(*node, subject, walk);
    case NodeSlice: {
      Checked l, r;
      if (!runBoth(*node, subject, walk, l, r)) return l.err ? l : r;
      // A bound that is no number fails to convert at run time, a fault of the value.
      if (isUnknown(l.schema) || isUnknown(r.schema)) return {arrayOf(unknown(), 2), {}};
      // A slice is typed as a list of exactly two items. index() relies on that count to tell a
      // range from any other list.
      if (isNumber(l.schema) && isNumber(r.schema)) return {arrayOf(l.schema, 2), {}};
      // Names the bound that is at fault: the right one if the left is a number, otherwise the
      // left.
      return fail(*node, "slice index must be a number but found %s",
                  isNumber(l.schema) ? r.schema->String() : l.schema->String());
    }
    case NodeSign: {
      Checked r = run(node->Right.get(), subject, false, walk);
      if (r.err) return r;
      if (isNumber(r.schema)) return {schemaNumber(), {}};
      return fail(*node, "expected number but found %s", r.schema->String());
    }
    case NodeIn:
    case NodeContains:
    case NodeStartsWith:
    case NodeEndsWith:
    case NodeBefore:
    case NodeAfter:
      // Membership and time order take operands of any type and give a boolean.
      return booleanOf(*node, subject, walk);
    case NodeWhere:
      return where(*node, subject, walk);
    case NodeFunctionCall:
      return call(*node, subject, walk);
    default:
      return fail(*node, "unexpected node %v", node->String());
  }
}

TypeChecker::Checked TypeChecker::arithmetic(const Node& node, const Subject& subject,
                                             Walk& walk) const {
  Checked l, r;
  if (!runBoth(node, subject, walk, l, r)) return l.err ? l : r;
  // With an unknown operand the result could be a number, text, a list or a failure, so the type
  // is left open and certainty is given up.
  if (isUnknown(l.schema) || isUnknown(r.schema)) {
    walk.certain = false;
    return {unknown(), {}};
  }
  if (node.Type == NodeAdd) {
    // Text on either side of `+` makes the result text, so `1 + "x"` is a string. This must come
    // before the number check, which would reject the mix.
    if (isString(l.schema) || isString(r.schema)) return {schemaString(), {}};
    if (isArray(l.schema) && isArray(r.schema)) {
      const SchemaPtr& a = l.schema->items;
      const SchemaPtr& b = r.schema->items;
      // Only the item type names have to match, with a missing item schema counted as unknown.
      if ((a ? a->typeName : kTypeUnknown) == (b ? b->typeName : kTypeUnknown)) {
        const SchemaPtr& la = l.schema;
        const SchemaPtr& ra = r.schema;
        // Joined lists add their lengths, 2 and 3 giving 5; if either length is open, so is the
        // sum.
        return {arrayOf(la->items, la->count && ra->count ? std::optional(*la->count + *ra->count)
                                                          : std::nullopt),
                {}};
      }
      return fail(node, "array item types don't match: %s vs %s", a ? a->String() : "unknown",
                  b ? b->String() : "unknown");
    }
  }
  // The left result already holds a number schema and no error, so it serves as the answer.
  if (isNumber(l.schema) && isNumber(r.schema)) return l;
  return fail(node, "cannot operate on incompatible types %v and %v", l.schema->typeName,
              r.schema->typeName);
}

// Certainty is left alone here even for unknown operands, because a comparison that succeeds is
// boolean whatever their types.
TypeChecker::Checked TypeChecker::comparison(const Node& node, const Subject& subject,
                                             Walk& walk) const {
  Checked l, r;
  if (!runBoth(node, subject, walk, l, r)) return l.err ? l : r;
  // Equality takes any two types; an order needs numbers.
  if (node.Type == NodeEqual || node.Type == NodeNotEqual) return {schemaBool(), {}};
  // An operand of unknown type goes through; one that is no number fails to convert at run
  // time, which is a fault of the value.
  if (isUnknown(l.schema) || isUnknown(r.schema) || (isNumber(l.schema) && isNumber(r.schema)))
    return {schemaBool(), {}};
  return fail(node, "cannot compare %s with %s", l.schema->String(), r.schema->String());
}

TypeChecker::Checked TypeChecker::booleanOf(const Node& node, const Subject& subject,
                                            Walk& walk) const {
  Checked l, r;
  if (!runBoth(node, subject, walk, l, r)) return l.err ? l : r;
  return {schemaBool(), {}};
}

TypeChecker::Checked TypeChecker::index(const Node& node, const Subject& subject,
                                        Walk& walk) const {
  Checked l, r;
  if (!runBoth(node, subject, walk, l, r)) return l.err ? l : r;
  // Tested before the container checks, since an unknown source or index rules nothing in or out
  // yet.
  if (isUnknown(l.schema) || isUnknown(r.schema)) {
    walk.certain = false;
    return {unknown(), {}};
  }
  if (isString(l.schema) || isArray(l.schema)) {
    // A list of two items (what a slice gives) is a range: the sub-range has the indexed
    // schema itself, and a range of Bytes is text.
    if (isArray(r.schema) && r.schema->count == 2u)
      return {isString(l.schema) ? schemaString() : withoutCount(l.schema), {}};
    // A list of open length might turn out to be a pair, so the result is unknown. A known length
    // other than 2, as in `x[[1, 2, 3]]`, falls through to the error below.
    if (isArray(r.schema) && !r.schema->count) {
      walk.certain = false;  // lists of different lengths
      return {unknown(), {}};
    }
    // A single position in text is again text; in a list it has the merged item schema, which is
    // unknown for mixed items.
    if (isNumber(r.schema)) {
      if (isString(l.schema)) return {schemaString(), {}};
      return {l.schema->items ? l.schema->items : unknown(), {}};
    }
    return fail(node, "array index must be number or slice but found %v", r.schema->String());
  }
  return fail(node, "can only index strings or arrays but got %v", l.schema->String());
}

TypeChecker::Checked TypeChecker::where(const Node& node, const Subject& subject,
                                        Walk& walk) const {
  Checked l = run(node.Left.get(), subject, false, walk);
  if (l.err) return l;
  // The filter may keep fewer items than it was given, so the count no longer holds.
  SchemaPtr source = isArray(l.schema) ? withoutCount(l.schema) : l.schema;
  if (isObject(source)) {
    // std::map keeps the properties in ascending order of their names.
    SchemaPtr items;
    // An object is filtered over its property values. {a: {n: 1}, b: {n: 2}} becomes an array
    // whose items are objects with a number `n`; a number next to a string gives unknown items.
    for (const auto& [name, prop] : source->properties) items = mergeSchema(items, prop);
    source = arrayOf(items ? items : unknown());
  }
  if (!isArray(source))
    return fail(node, "where clause requires an array or object, but found %s",
                source ? source->String() : std::string(kTypeUnknown));
  Subject item;
  item.schema = source->items ? source->items : unknown();
  // The condition sees one item as its subject, not the surrounding data. A condition that is just
  // a name must exist in the item, even in unquoted mode.
  Checked r = run(node.Right.get(), item, true, walk);
  if (r.err) return r;
  // The result is the filtered array; the type of the condition plays no part, only its errors.
  return {source, {}};
}

TypeChecker::Checked TypeChecker::identifier(const Node& node, const Subject& subject,
                                             bool fromSelect, Walk& walk) const {
  const std::string_view name = node.Value.isString() ? node.Value.asString() : std::string_view();
  // `@` is the subject itself: the whole example at the top, or the current item inside a `where`.
  if (name == "@") return {subject.example ? getSchema(*subject.example) : subject.schema, {}};
  // Comes before the property lookup, yet a map with its own entry called `length` still reaches
  // it, because an object matches none of the cases below.
  if (name == "length" || name == "lower" || name == "upper") {
    // Computed for text (not Bytes), length also for a list; on anything else these are
    // ordinary names.
    const SchemaPtr of = subject.example ? kindOf(*subject.example) : subject.schema;
    if (isString(of) && !of->bytes) return {name == "length" ? schemaNumber() : schemaString(), {}};
    if (name == "length" && isArray(of)) return {schemaNumber(), {}};
    if (isUnknown(of)) {
      walk.certain = false;
      return {unknown(), {}};
    }
  }

  Value where;  // what the message says the name was looked up in
  if (!subject.example) {
    // Nothing can be said about names inside an unknown subject, so this is not an error but does
    // cost certainty.
    if (isUnknown(subject.schema)) {
      walk.certain = false;
      return {unknown(), {}};
    }
    if (isObject(subject.schema)) {
      auto it = subject.schema->properties.find(std::string(name));
      if (it != subject.schema->properties.end()) return {it->second, {}};
    }
    where = Value(keysOf(subject.schema));
  } else if (subject.example->isMap()) {
    if (const Value* entry = subject.example->asMap().find(name)) return {getSchema(*entry), {}};
    where = Value(keysOf(subject.example->asMap()));
  } else if (subject.example->isAnyMap()) {
    if (const Value* entry = subject.example->asAnyMap().find(Value(name)))
      return {getSchema(*entry), {}};
    where = Value(keysOf(subject.example->asAnyMap()));
  } else {
    where = *subject.example;
  }
  // An unknown name reads as a bare string in unquoted mode, except after a dot.
  if (unquoted_ && !fromSelect) return {schemaString(), {}};
  // Reached only after every lookup has missed, so a property that exists wins over the bare
  // string reading.
  return {nullptr,
          NewTypeError(node.Offset, node.Length, "no property %v in %v", node.Value, where)};
}

TypeChecker::Checked TypeChecker::call(const Node& node, const Subject& subject, Walk& walk) const {
  const Value name = node.Left && node.Left->Value.isString() ? node.Left->Value : Value("");
  // Functions are looked up in the example only. Where the subject is a schema, after a dot or
  // inside a `where`, the entry is null and the call is reported as not found.
  const Value* entry = subject.example ? lookupName(*subject.example, name.asString()) : nullptr;
  if (!entry || entry->isNull()) return fail(node, "function %s not found", name);
  const auto fn = getFunctionSchema(*entry);
  if (!fn) return fail(node, "unsupported function type for %s", name);
  // This reference points into the schema held by `fn`, which therefore has to stay in scope until
  // the loop is done.
  const std::vector<SchemaPtr>& params = (*fn)->parameters;
  // The count must match exactly. Checking it first also keeps `params[i]` in range in the loop.
  if (node.Args.size() != params.size())
    return fail(node, "function %s expects %d parameter(s), got %d", name, params.size(),
                node.Args.size());
  for (std::size_t i = 0; i < node.Args.size(); ++i) {
    // Arguments are checked left to right in the subject of the call itself, and the first one
    // that fails or does not fit ends the check. The message counts parameters from 1.
    Checked arg = run(node.Args[i].get(), subject, false, walk);
    if (arg.err) return arg;
    // An argument of unknown type does not match a scalar parameter.
    if (!compatibleSchemas(params[i], arg.schema))
      return fail(node, "function %s parameter %d expects %s but found %s", name, i + 1,
                  params[i]->String(), arg.schema ? arg.schema->String() : "unknown");
  }
  return {(*fn)->result, {}};
}

}  // namespace kesso
