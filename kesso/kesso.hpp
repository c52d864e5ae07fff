// The kesso expression language: parse an expression once, optionally type-check it against
// an example of the data, and run it against any number of values. Including this one header
// gives all of it.
//
//   auto [ast, err] = kesso::Parse("price > 10 and tags contains \"x\"");
//   auto [result, runErr] = kesso::NewInterpreter(ast).Run(record);
//
// Public headers (everything under kesso/internal/ and kesso/testing/ is not):
//   kesso/parser.hpp       Parse: text to syntax tree, with optional type check
//   kesso/interpreter.hpp  Interpreter: runs a tree against a value or a record read by name
//   kesso/typecheck.hpp    TypeCheck: finds mistakes before running
//   kesso/expr.hpp         the syntax tree (Node, NodePtr, NodeType)
//   kesso/error.hpp        Error: a message and the span of the expression it is about
//   kesso/options.hpp      InterpreterOptions: switches of the interpreter and type checker
//   kesso/names_read.hpp   NamesReadBy: the names an expression may look up in its input
//   kesso/flat_program.hpp FlatProgram: common trees run quicker over one slot per name
// Values and host functions are in the value library (value/value.hpp, value/function.hpp).
#pragma once

#include "kesso/error.hpp"
#include "kesso/expr.hpp"
#include "kesso/flat_program.hpp"
#include "kesso/interpreter.hpp"
#include "kesso/names_read.hpp"
#include "kesso/options.hpp"
#include "kesso/parser.hpp"
#include "kesso/typecheck.hpp"
