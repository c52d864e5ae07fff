// The tavlo library: typed structured data from notation text, patches, path queries, and
// output as notation, JSON, YAML and CBOR. Including this one header gives all of it.
//
//   tavlo::ParseOptions options;
//   options.EnableObjectDetection = true;
//   auto [order, err] = tavlo::Unmarshal("id: 7, items: [{name: pen, price: 2}]", options);
//   auto [name, found, queryErr] = tavlo::GetPath("items[price > 1]|[0].name", order);
//   std::string json = tavlo::ToJSON(order, tavlo::JSONLayout::Compact).value();
//   std::string shown = tavlo::ToString(name);  // pen
//
// Every error of the library has the same shape: a message, the byte offset and length of
// the span it points at, and a picture of the text with the span marked (Error: Message(),
// Offset(), Length(), Pretty(); ReadError: its fields; InputError: message(), offset(),
// length(), picture()). Every result holds it in a field named `error`.
//
// Public headers (nothing in the folders under tavlo/ is):
//   tavlo/document.hpp     ParseOptions, Document, Unmarshal: notation text to values
//   tavlo/error.hpp        Error: a positioned message with a picture of the text
//   tavlo/get.hpp          GetPath: path queries with filters and field selection
//   tavlo/input.hpp        assembling a tool's input from piped data and arguments
//   tavlo/render.hpp       Marshal, MarshalCLI, MarshalPretty: values back to notation
//   tavlo/json_writer.hpp  JSON output        tavlo/yaml_writer.hpp  YAML output
//   tavlo/cbor_writer.hpp  CBOR output        tavlo/output_sink.hpp  chunked output buffer
//   tavlo/padded_text.hpp  PaddedText: text the JSON reader may read past the end of
//   tavlo/mapped_file.hpp  MappedFile: a regular file mapped into memory with padding
//   tavlo/ndjson_filter.hpp NDJSONFilter: keep NDJSON lines where an expression is true
//   tavlo/key_order.hpp    KeyOrder: map entries as they entered, or sorted, in output
//   tavlo/json_reader.hpp  JSONReader: exactly one strict JSON document to a value
//   tavlo/yaml_reader.hpp  ReadYAML: one YAML document (core schema) to a value
//   tavlo/cbor_reader.hpp  ReadCBOR: one CBOR data item to a value
//   tavlo/line_reader.hpp  LineReader: a stream one line at a time in bounded memory
//   tavlo/read_error.hpp   ReadError: the readers' errors, by line and column
//   tavlo/nesting.hpp      NestsWithin: the depth check before streaming output
//   tavlo/json_string.hpp  AppendJSONString: a text as a JSON string literal
//   tavlo/picture.hpp      DrawPicture: an error picture in display columns, cut to a window
//   tavlo/json_stream.hpp  StreamPlainJSON: JSON text to JSON, YAML or CBOR without the tree
//   tavlo/lazy_query.hpp   QueryPlainJSON: a path query answered while JSON text is walked
//   tavlo/json_edit.hpp    BlankJSONC, SpliceJSONText: JSON with comments, edits that keep layout
//   tavlo/json_patch.hpp   PatchJSONText: a patch applied to JSON text without the tree
//   tavlo/yaml_edit.hpp    SpliceYAMLText: YAML edits that keep comments and layout
//   tavlo/notation_text.hpp TrimSpace, Base64, PathKeyReadsAsText: small rules of the notation
//   tavlo/line_blocks.hpp  LineBlockReader: a stream in blocks of whole lines, for threads
//   tavlo/worker_pool.hpp  WorkerPool, PoolTasks: the parked threads all parallel work runs on
// Values themselves are in the value library: value/value.hpp, with value/print.hpp
// (ToString), value/format.hpp (Format), value/time.hpp (RFC 3339 times) and value/limits.hpp
// (kMaxNestingDepth and the other limits), all included here. Public too, but not included:
// value/utf8.hpp (UTF-8 and white space), value/platform.hpp (what the system offers) and
// value/sync.hpp (threads and locks, with stand-ins where the system has no threads).
#pragma once

#include "tavlo/cbor_reader.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/document.hpp"
#include "tavlo/error.hpp"
#include "tavlo/get.hpp"
#include "tavlo/input.hpp"
#include "tavlo/json_edit.hpp"
#include "tavlo/json_patch.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_stream.hpp"
#include "tavlo/json_string.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/key_order.hpp"
#include "tavlo/lazy_query.hpp"
#include "tavlo/line_blocks.hpp"
#include "tavlo/line_reader.hpp"
#include "tavlo/mapped_file.hpp"
#include "tavlo/ndjson_filter.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation_text.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/padded_text.hpp"
#include "tavlo/picture.hpp"
#include "tavlo/read_error.hpp"
#include "tavlo/render.hpp"
#include "tavlo/worker_pool.hpp"
#include "tavlo/yaml_edit.hpp"
#include "tavlo/yaml_reader.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/format.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"
#include "value/time.hpp"
#include "value/value.hpp"
