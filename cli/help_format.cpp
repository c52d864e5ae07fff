/*
 * Lays out the help text for a given width. GroupedFormatter overrides the CLI11 steps for
 * description, usage, options and footer, and sends their text through WrapText, which tracks the
 * current column and breaks at spaces. HelpWidth supplies a width from the terminal, kept within
 * fixed bounds.
 */
#include "cli/help_format.hpp"

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "value/internal/platform.hpp"

#if TAVLO_HAS_TERMINAL_SIZE
#include <sys/ioctl.h>
#endif

namespace tavlo::cli {

std::size_t HelpWidth([[maybe_unused]] int fd) {
#if !TAVLO_HAS_TERMINAL_SIZE
  return kHelpWidthNotTerminal;
#else
  winsize size{};
  // A terminal that reports zero columns is treated like no terminal, instead of being raised to
  // the minimum width.
  if (::isatty(fd) != 1 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
    return kHelpWidthNotTerminal;
  return std::clamp<std::size_t>(size.ws_col, kHelpWidthMin, kHelpWidthMax);
#endif
}

std::string WrapText(std::string_view text, std::size_t width, std::size_t indent,
                     std::size_t column) {
  std::string out;
  // This starts out true even when the caller has already written up to `column`, so the first
  // word gets no space or line break before it.
  bool lineEmpty = true;
  const auto newLine = [&] {
    out += '\n';
    out.append(indent, ' ');
    column = indent;
    lineEmpty = true;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\n') {
      newLine();
      ++at;
      continue;
    }
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    // The 1 is the space before the word. With width 7, `one two three` has column 3 after `one`,
    // and 3 + 1 + 3 = 7 fits; then 7 + 1 + 5 = 13 breaks the line. An empty line never breaks
    // again, so an overlong word leaves no blank line. Lengths are in bytes.
    if (!lineEmpty && column + 1 + word.size() > width) newLine();
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
    at = end;
  }
  return out;
}

namespace {

// Where option descriptions start; longer option names get a line of their own.
constexpr std::size_t kDescriptionColumn = 30;

class GroupedFormatter : public CLI::Formatter {
 public:
  explicit GroupedFormatter(std::size_t width) : width_(width) {}

  std::string make_description(const CLI::App* app) const override {
    const std::string description = app->get_description();
    return description.empty() ? std::string() : WrapText(description, width_, 0) + "\n\n";
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    // Trailing line feeds have to go before wrapping, because WrapText would turn each into a new
    // line of four spaces.
    std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    while (!usage.empty() && usage.back() == '\n') usage.pop_back();
    return WrapText(usage, width_, 4) + "\n";
  }

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    return make_description(app) + make_usage(app, std::move(name)) + make_positionals(app) +
           groups(app) + "\n" + make_footer(app);
  }

  std::string groups(const CLI::App* app) const {
    std::vector<std::string> groups = {kGroupInput, kGroupOutput,  kGroupQuery,
                                       kGroupEdits, kGroupParsing, kGroupOther};
    // Groups outside the fixed list go after it, so their options still show up in the help.
    for (const std::string& group : app->get_groups())
      if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
    std::string out;
    for (const std::string& group : groups) {
      const std::vector<const CLI::Option*> options = app->get_options([&](const CLI::Option* opt) {
        // Options that are purely positional are left out here, since make_positionals prints
        // them.
        return opt->get_group() == group && opt->nonpositional();
      });
      // Options whose group name is empty are not printed, and a group without options gets no
      // heading.
      if (!group.empty() && !options.empty()) out += make_group(group, false, options);
    }
    return out;
  }

  std::string make_option(const CLI::Option* opt, bool positional) const override {
    const std::string names = make_option_name(opt, positional) + make_option_opts(opt);
    const std::string description = make_option_desc(opt);
    // The two spaces are already written, hence column 2; names that wrap continue at column 6.
    std::string out = "  " + WrapText(names, width_, 6, 2);
    if (description.empty()) return out + "\n";
    const std::size_t lastLine = out.size() - std::min(out.size(), out.rfind('\n') + 1);
    // The description shares the line only if the names did not wrap and at least two spaces fit
    // before column 30. Names ending at column 28 are padded by two; at 29 the description moves
    // to the next line.
    if (out.find('\n') != std::string::npos || lastLine + 2 > kDescriptionColumn) {
      out += '\n';
      out.append(kDescriptionColumn, ' ');
    } else {
      out.append(kDescriptionColumn - lastLine, ' ');
    }
    return out + WrapText(description, width_, kDescriptionColumn) + "\n";
  }

  std::string make_footer(const CLI::App* app) const override {
    // Each line keeps its own indent; the continuation lines of an indented line are indented
    // two more.
    std::istringstream lines(app->get_footer());
    std::string out;
    for (std::string line; std::getline(lines, line);) {
      // A blank line gives npos here, which min turns into the line's length, so the line comes
      // out as it was. A line indented by 2 wraps to an indent of 4, an unindented one to 0.
      const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
      out.append(indent, ' ');
      out +=
          WrapText(std::string_view(line).substr(indent), width_, indent ? indent + 2 : 0, indent) +
          "\n";
    }
    return out;
  }

 private:
  std::size_t width_;
};

}  // namespace

std::shared_ptr<CLI::FormatterBase> GroupedHelpFormatter(std::size_t width) {
  return std::make_shared<GroupedFormatter>(width);
}

}  // namespace tavlo::cli
