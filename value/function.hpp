// Host callables inside data: a Function exposes its signature and an invoke operation. The
// expression language calls them by name and reads parameterless ones as lazy values.
//
// Public header of the value library, reached through value/value.hpp: it needs Value
// complete, so include value/value.hpp rather than this file.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tavlo {

// Parameter and result types a Function can declare.
enum class FuncType : std::uint8_t {
  Bool,
  Int8,
  Int16,
  Int32,
  Int64,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Float32,
  Float64,
  String,
  Other,  // lists, maps, bytes, timestamps, callables, …
};

std::string_view FuncTypeName(FuncType t) noexcept;
bool IsIntegerType(FuncType t) noexcept;
bool IsSignedType(FuncType t) noexcept;
bool IsFloatType(FuncType t) noexcept;

struct Signature {
  std::vector<FuncType> params;
  bool variadic = false;
  std::vector<FuncType> results;
};

// What an invocation gives back: its results, or a failure message.
using CallResult = std::expected<std::vector<Value>, std::string>;

class Function : public detail::Shared {
 public:
  explicit Function(Signature signature) : signature_(std::move(signature)) {}
  virtual ~Function() = default;
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;

  const Signature& signature() const noexcept { return signature_; }
  // One argument per parameter in; results out. Failures are returned, never thrown.
  [[nodiscard]] virtual CallResult invoke(std::span<const Value> args) const = 0;

  // A lazy value: no parameters, not variadic, exactly one boolean, integer, float or text
  // result. It stands for the value it returns.
  bool isLazy() const noexcept;

 private:
  Signature signature_;
};

// A Function backed by any callable.
Value MakeFunction(Signature signature, std::function<CallResult(std::span<const Value>)> body);

}  // namespace tavlo
