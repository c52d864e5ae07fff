// The layout of --help: options in named groups, in a fixed order, every line wrapped to the
// width of the terminal (80 columns when standard output is not one).
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tavlo::cli {

// The groups of --help, in the order they are shown. Options of any other group follow them.
inline constexpr const char* kGroupInput = "Input";
inline constexpr const char* kGroupOutput = "Output";
inline constexpr const char* kGroupQuery = "Query and expressions";
inline constexpr const char* kGroupEdits = "Edits";
inline constexpr const char* kGroupParsing = "Parsing TEXT";
inline constexpr const char* kGroupOther = "Other";

inline constexpr std::size_t kHelpWidthNotTerminal = 80;
// Narrower terminals still get this many columns, so the descriptions keep some room.
inline constexpr std::size_t kHelpWidthMin = 40;
// Wider terminals get no more: long lines are hard to read.
inline constexpr std::size_t kHelpWidthMax = 120;

// The columns of the terminal at `fd`, within the bounds above; kHelpWidthNotTerminal when
// `fd` is not a terminal.
std::size_t HelpWidth(int fd);

// `text` wrapped at spaces so that no line is longer than `width` (a single word longer than
// that stays whole); each line after the first starts with `indent` spaces, as does each line
// after a line feed of `text`. The first line is taken to start at `column` (the caller has
// written that much of it).
std::string WrapText(std::string_view text, std::size_t width, std::size_t indent,
                     std::size_t column);
inline std::string WrapText(std::string_view text, std::size_t width, std::size_t indent) {
  return WrapText(text, width, indent, indent);
}

// A formatter that lays --help out as described above.
std::shared_ptr<CLI::FormatterBase> GroupedHelpFormatter(std::size_t width);

}  // namespace tavlo::cli
