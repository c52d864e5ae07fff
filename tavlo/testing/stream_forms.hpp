// Test helper (tavlo::testing): every output form the streaming conversion writes, and what
// the tree writers write for a value in that form, for comparing the two.
#pragma once

#include <string>
#include <vector>

#include "tavlo/cbor_writer.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/yaml_writer.hpp"

namespace tavlo::testing {

// Every form: each format in each key order, JSON in both layouts and in colour.
inline std::vector<StreamOutput> StreamForms() {
  std::vector<StreamOutput> forms;
  for (KeyOrder order : {KeyOrder::Entered, KeyOrder::Sorted}) {
    forms.push_back({StreamFormat::JSON, JSONLayout::Compact, order});
    forms.push_back({StreamFormat::JSON, JSONLayout::Indented, order});
    forms.push_back({StreamFormat::JSON, JSONLayout::Indented, order, JSONColor::Terminal});
    forms.push_back({StreamFormat::YAML, JSONLayout::Compact, order});
    forms.push_back({StreamFormat::CBOR, JSONLayout::Compact, order});
  }
  return forms;
}

// The forms of one format.
inline std::vector<StreamOutput> StreamForms(StreamFormat format) {
  std::vector<StreamOutput> forms;
  for (const StreamOutput& form : StreamForms())
    if (form.format == format) forms.push_back(form);
  return forms;
}

inline std::string DescribeForm(const StreamOutput& form) {
  std::string s = form.format == StreamFormat::JSON   ? "json"
                  : form.format == StreamFormat::YAML ? "yaml"
                                                      : "cbor";
  if (form.format == StreamFormat::JSON)
    s += form.layout == JSONLayout::Compact ? " compact" : " indented";
  if (form.color == JSONColor::Terminal) s += " coloured";
  if (form.order == KeyOrder::Sorted) s += " sorted";
  return s;
}

// What the tree writer of the form writes for `v`.
inline std::string TreeOutput(const Value& v, const StreamOutput& form) {
  OutputSink sink(-1);
  switch (form.format) {
    case StreamFormat::JSON:
      WriteJSON(sink, v, form.layout, form.order, form.color);
      break;
    case StreamFormat::YAML:
      WriteYAML(sink, v, form.order);
      break;
    case StreamFormat::CBOR:
      WriteCBOR(sink, v, form.order);
      break;
  }
  return sink.text();
}

}  // namespace tavlo::testing
