#include "tavlo/formats/internal/yaml_events.hpp"

#include <libfyaml.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "value/limits.hpp"
#include "value/utf8.hpp"

namespace tavlo::detail {

namespace {

struct ParserDeleter {
  void operator()(fy_parser* p) const noexcept { fy_parser_destroy(p); }
};
struct DiagDeleter {
  void operator()(fy_diag* d) const noexcept { fy_diag_destroy(d); }
};
struct EventFree {
  fy_parser* parser;
  fy_event* event;
  ~EventFree() { fy_parser_event_free(parser, event); }
};

std::string_view tokenText(fy_token* t) {
  if (!t) return {};
  std::size_t n = 0;
  const char* s = fy_token_get_text(t, &n);
  return s ? std::string_view(s, n) : std::string_view();
}

std::size_t startOf(fy_token* t, std::size_t otherwise) {
  const fy_mark* m = t ? fy_token_start_mark(t) : nullptr;
  return m ? m->input_pos : otherwise;
}
std::size_t endOf(fy_token* t, std::size_t otherwise) {
  const fy_mark* m = t ? fy_token_end_mark(t) : nullptr;
  return m ? m->input_pos : otherwise;
}

bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The `|` or `>` that starts a block scalar: the first one after `from` outside comments
// (only blanks, indicators and comments stand between the node's predecessor and it).
std::size_t blockIndicator(std::string_view text, std::size_t from, std::size_t limit) {
  for (std::size_t i = from; i < limit; ++i) {
    const char c = text[i];
    if (c == '|' || c == '>') return i;
    if (c == '#' && (i == 0 || isBlank(text[i - 1]))) {
      while (i < limit && text[i] != '\n') ++i;
    }
  }
  return limit;
}

// A block scalar's end: the end of its last line that holds more than blanks, or the end of
// its header when it has none.
std::size_t blockEnd(std::string_view text, std::size_t indicator, std::size_t contentEnd) {
  std::size_t q = contentEnd;
  while (q > indicator && isBlank(text[q - 1])) --q;
  std::size_t header = indicator + 1;
  while (header < text.size() && ((text[header] >= '0' && text[header] <= '9') ||
                                  text[header] == '+' || text[header] == '-'))
    ++header;
  if (q <= header) return header;
  std::size_t end = q;
  while (end < contentEnd && text[end] != '\n' && text[end] != '\r') ++end;
  return end;
}

// The content of a single-quoted scalar from its text between the quotes: `''` is a quote,
// and lines fold as in every flow scalar (a break between two lines is a space, n empty
// lines are n line feeds, blanks around a break go).
std::string singleQuoted(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\'' && i + 1 < raw.size() && raw[i + 1] == '\'') {
      out.push_back('\'');
      i += 2;
      continue;
    }
    if (c != '\n' && c != '\r') {
      out.push_back(c);
      ++i;
      continue;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    std::size_t breaks = 0;
    while (i < raw.size() &&
           (raw[i] == '\n' || raw[i] == '\r' || raw[i] == ' ' || raw[i] == '\t')) {
      if (raw[i] == '\n' || raw[i] == '\r') {
        ++breaks;
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      }
      ++i;
    }
    if (breaks == 1)
      out.push_back(' ');
    else
      out.append(breaks - 1, '\n');
  }
  return out;
}

YAMLStyle scalarStyle(fy_token* t) {
  switch (fy_token_scalar_style(t)) {
    case FYSS_SINGLE_QUOTED:
      return YAMLStyle::SingleQuoted;
    case FYSS_DOUBLE_QUOTED:
      return YAMLStyle::DoubleQuoted;
    case FYSS_LITERAL:
      return YAMLStyle::Literal;
    case FYSS_FOLDED:
      return YAMLStyle::Folded;
    default:
      return YAMLStyle::Plain;
  }
}

// The open collections, for the ends of block ones: the end of their last node.
struct Open {
  bool flow;
  std::size_t begin;
  std::size_t lastEnd;
  std::size_t firstBegin = std::string_view::npos;  // where its first node starts
};

class Walk {
 public:
  Walk(std::string_view text, YAMLEventHandler& handler) : text_(text), handler_(handler) {}

  ReadError run() {
    // The parser ends a stream quietly at some bytes that are not UTF-8, as if the text ended
    // there: such text is refused first.
    if (!IsValidUTF8(text_)) {
      std::size_t at = 0;
      while (at < text_.size()) {
        std::size_t width = 1;
        if (DecodeRune(text_, at, width) == kReplacementChar &&
            !text_.substr(at).starts_with("\xEF\xBF\xBD"))
          break;
        at += width;
      }
      return ReadErrorAt(text_, at, "invalid YAML: the text is not valid UTF-8");
    }
    fy_diag_cfg diagConfig;
    fy_diag_cfg_default(&diagConfig);
    diagConfig.fp = nullptr;
    diagConfig.level = FYET_ERROR;
    std::unique_ptr<fy_diag, DiagDeleter> diag(fy_diag_create(&diagConfig));
    if (!diag) return ReadErrorWithoutPosition("invalid YAML: the parser cannot start");
    fy_diag_set_collect_errors(diag.get(), true);
    fy_parse_cfg config{};
    // Depth is bounded here, by the project's own limit; the parser's walk is iterative.
    config.flags = fy_parse_cfg_flags(FYPCF_QUIET | FYPCF_COLLECT_DIAG | FYPCF_DEFAULT_VERSION_1_2 |
                                      FYPCF_DISABLE_DEPTH_LIMIT);
    config.diag = diag.get();
    std::unique_ptr<fy_parser, ParserDeleter> parser(fy_parser_create(&config));
    if (!parser) return ReadErrorWithoutPosition("invalid YAML: the parser cannot start");
    if (fy_parser_set_string(parser.get(), text_.data(), text_.size()) != 0)
      return ReadErrorWithoutPosition("invalid YAML: the parser cannot start");
    while (fy_event* event = fy_parser_parse(parser.get())) {
      EventFree release{parser.get(), event};
      if (!handle(event)) {
        return ReadErrorAt(text_, std::min(handler_.failureAt, text_.size()),
                           std::move(handler_.failure));
      }
    }
    if (fy_parser_get_stream_error(parser.get())) return syntaxError(diag.get());
    return {};
  }

 private:
  ReadError syntaxError(fy_diag* diag) {
    void* iter = nullptr;
    if (fy_diag_error* e = fy_diag_errors_iterate(diag, &iter)) {
      std::string message = std::string("invalid YAML: ") + (e->msg ? e->msg : "syntax error");
      if (e->fyt) return ReadErrorAt(text_, std::min(startOf(e->fyt, 0), text_.size()), message);
      if (e->line >= 0 && e->column >= 0) return lineColumnError(e->line, e->column, message);
      return ReadErrorWithoutPosition(std::move(message));
    }
    return ReadErrorWithoutPosition("invalid YAML");
  }

  ReadError lineColumnError(int line, int column, std::string message) {
    std::size_t start = 0;
    for (int l = 0; l < line && start < text_.size(); ++l) {
      const std::size_t nl = text_.find('\n', start);
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
    return ReadErrorAt(text_, std::min(start + std::size_t(column), text_.size()),
                       std::move(message));
  }

  YAMLProperties properties(fy_token* anchor, fy_token* tag, std::size_t nodeBegin) {
    YAMLProperties p;
    p.anchor = tokenText(anchor);
    p.tag = tokenText(tag);
    p.begin = nodeBegin;
    if (anchor) {
      // The anchor's token starts after its `&`.
      std::size_t b = startOf(anchor, nodeBegin);
      if (b > 0 && b <= text_.size() && text_[b - 1] == '&') --b;
      p.begin = std::min(p.begin, b);
    }
    if (tag) {
      const std::size_t b = startOf(tag, nodeBegin);
      const std::size_t e = endOf(tag, b);
      p.begin = std::min(p.begin, b);
      if (b <= e && e <= text_.size()) p.written = text_.substr(b, e - b);
      propertiesEnd_ = std::max(propertiesEnd_, e);
    }
    if (anchor) propertiesEnd_ = std::max(propertiesEnd_, endOf(anchor, 0));
    return p;
  }

  // A node starting: an implicit collection (a single pair in a flow sequence) starts with
  // its first node.
  void starting(std::size_t begin) {
    if (!open_.empty() && open_.back().firstBegin == std::string_view::npos)
      open_.back().firstBegin = begin;
  }

  // A finished node ends where it ends; its parent, if block, ends there too.
  void finished(std::size_t end) {
    lastEnd_ = std::max(lastEnd_, end);
    if (!open_.empty()) open_.back().lastEnd = std::max(open_.back().lastEnd, end);
  }

  bool handle(fy_event* e) {
    switch (e->type) {
      case FYET_DOCUMENT_START: {
        fy_token* marker = e->document_start.document_start;
        const std::size_t b = startOf(marker, docBegin_);
        const std::size_t end = endOf(marker, b);
        if (pendingDocument_) {
          // The previous document ends where this one's `---` (or its directives) starts.
          const std::size_t until = std::max(docBegin_, b);
          if (!closeDocument(until)) return false;
        }
        lastEnd_ = std::max(lastEnd_, end);
        propertiesEnd_ = 0;
        return handler_.documentStart({b, end}, !e->document_start.implicit);
      }
      case FYET_DOCUMENT_END: {
        pendingDocument_ = true;
        pendingExplicitEnd_ = !e->document_end.implicit;
        if (pendingExplicitEnd_) {
          // `...` and the rest of its line belong to the document. The parser gives no
          // position for it: it is the first `...` at a line's start after the content.
          std::size_t end = text_.find("\n...", lastEnd_ > 0 ? lastEnd_ - 1 : 0);
          end = end == std::string_view::npos ? text_.size() : end + 4;
          if (lastEnd_ == 0 && text_.starts_with("...")) end = 3;
          while (end < text_.size() && text_[end] != '\n') ++end;
          if (end < text_.size()) ++end;
          explicitEndAt_ = end;
        }
        return true;
      }
      case FYET_STREAM_END: {
        // The parser also ends quietly at a NUL byte: the stream must end with the text.
        const fy_mark* m = fy_event_start_mark(e);
        if (m && m->input_pos < text_.size()) {
          handler_.failure = "invalid YAML: a character YAML does not allow";
          handler_.failureAt = m->input_pos;
          return false;
        }
        // The last document runs to the end of the text, whatever follows its `...`.
        return !pendingDocument_ || closeDocument(text_.size(), true);
      }
      case FYET_SCALAR: {
        fy_token* value = e->scalar.value;
        const YAMLStyle style = scalarStyle(value);
        std::size_t b = startOf(value, lastEnd_);
        std::size_t end = endOf(value, b);
        const YAMLProperties p = properties(e->scalar.anchor, e->scalar.tag, b);
        if (style == YAMLStyle::SingleQuoted || style == YAMLStyle::DoubleQuoted) {
          b = b > 0 ? b - 1 : 0;
          end = std::min(end + 1, text_.size());
        } else if (style == YAMLStyle::Literal || style == YAMLStyle::Folded) {
          const std::size_t indicator =
              blockIndicator(text_, std::max(lastEnd_, propertiesEnd_), std::max(b, lastEnd_));
          end = blockEnd(text_, indicator, std::max(end, indicator));
          b = indicator;
        }
        YAMLProperties props = p;
        props.begin = std::min(p.begin, b);
        starting(props.begin);
        // The parser's text of a single-quoted scalar with many `''` leaks its buffer, so
        // such a scalar is read here from its source.
        std::string decoded;
        std::string_view content;
        if (style == YAMLStyle::SingleQuoted && end - b >= 2 &&
            text_.substr(b + 1, end - b - 2).find("''") != std::string_view::npos) {
          decoded = singleQuoted(text_.substr(b + 1, end - b - 2));
          content = decoded;
        } else {
          content = tokenText(value);
        }
        if (!handler_.scalar(content, style, {b, end}, props)) return false;
        // An empty plain scalar (a null written as nothing) does not move its parent's end.
        if (end > b || props.begin < b) finished(end);
        return true;
      }
      case FYET_ALIAS: {
        const fy_mark* s = fy_event_start_mark(e);
        const fy_mark* m = fy_event_end_mark(e);
        std::size_t b = s ? s->input_pos : lastEnd_;
        const std::size_t end = m ? m->input_pos : b;
        if (b < text_.size() && text_[b] != '*' && b > 0 && text_[b - 1] == '*') --b;
        starting(b);
        if (!handler_.alias(tokenText(e->alias.anchor), {b, end})) return false;
        finished(end);
        return true;
      }
      case FYET_SEQUENCE_START:
      case FYET_MAPPING_START: {
        const bool mapping = e->type == FYET_MAPPING_START;
        fy_token* start =
            mapping ? e->mapping_start.mapping_start : e->sequence_start.sequence_start;
        fy_token* anchor = mapping ? e->mapping_start.anchor : e->sequence_start.anchor;
        fy_token* tag = mapping ? e->mapping_start.tag : e->sequence_start.tag;
        const bool flow = fy_event_get_node_style(e) == FYNS_FLOW;
        const fy_mark* s = fy_event_start_mark(e);
        const std::size_t b = startOf(start, s ? s->input_pos : lastEnd_);
        if (open_.size() >= kMaxNestingDepth) {
          handler_.failure = NestingTooDeep("the data");
          handler_.failureAt = b;
          return false;
        }
        const YAMLProperties p = properties(anchor, tag, b);
        starting(p.begin);
        open_.push_back({flow, b, flow ? endOf(start, b) : b});
        lastEnd_ = std::max(lastEnd_, flow ? endOf(start, b) : b);
        return handler_.collectionStart(mapping, flow ? YAMLStyle::Flow : YAMLStyle::Block, b, p);
      }
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END: {
        const Open o = open_.back();
        open_.pop_back();
        fy_token* endToken =
            e->type == FYET_MAPPING_END ? e->mapping_end.mapping_end : e->sequence_end.sequence_end;
        const std::size_t end = o.flow ? endOf(endToken, o.lastEnd) : o.lastEnd;
        const std::size_t begin = std::min(o.begin, o.firstBegin);
        if (!handler_.collectionEnd({begin, end})) return false;
        finished(end);
        return true;
      }
      default:
        return true;
    }
  }

  bool closeDocument(std::size_t until, bool last = false) {
    std::size_t end = until;
    if (pendingExplicitEnd_ && !last) end = std::min(explicitEndAt_, std::max(until, docBegin_));
    end = std::max(end, docBegin_);
    const YAMLSpan span{docBegin_, end};
    docBegin_ = end;
    pendingDocument_ = false;
    return handler_.documentEnd(span, pendingExplicitEnd_);
  }

  std::string_view text_;
  YAMLEventHandler& handler_;
  std::vector<Open> open_;
  std::size_t lastEnd_ = 0;        // the end of the last token seen
  std::size_t propertiesEnd_ = 0;  // the end of the last anchor or tag seen
  std::size_t docBegin_ = 0;
  bool pendingDocument_ = false;
  bool pendingExplicitEnd_ = false;
  std::size_t explicitEndAt_ = 0;
};

}  // namespace

ReadError WalkYAML(std::string_view text, YAMLEventHandler& handler) {
  return Walk(text, handler).run();
}

}  // namespace tavlo::detail
