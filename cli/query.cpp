/*
 * Looks up a path in a value; a failed lookup becomes error text without a value, otherwise the
 * value and its found mark are passed on.
 */
#include "cli/error_picture.hpp"
#include "cli/steps.hpp"
#include "tavlo/get.hpp"

namespace tavlo::cli {

StepResult RunQuery(std::string_view path, const Value& input, const DebugLogger& logger) {
  GetResult got = GetPath(path, input, GetOptions{logger});
  StepResult result;
  if (got.error) {
    result.error = NotationPicture(got.error);
    result.found = false;
    return result;
  }
  result.value = std::move(got.value);
  result.found = got.found;
  return result;
}

}  // namespace tavlo::cli
