// The data the benchmarks walk: a large list of records.
#pragma once

#include <cstdint>
#include <string>

#include "value/value.hpp"

namespace tavlo::bench {

// {"items": [{"id": i, "name": "item-i", "price": i % 100 + 0.5, "tags": [...],
//             "address": {"city": "...", "street": "..."}}, ...]}
inline Value makeRecords(std::size_t count) {
  Value items = Value::NewList();
  items.asList().reserve(count);
  const char* cities[] = {"Berlin", "Paris", "Lisbon", "Oslo"};
  for (std::size_t i = 0; i < count; ++i) {
    // The fields depend on i alone, so two calls with the same count give equal data. Record 5 has
    // price 5.5, in_stock true, tags x and common, city Paris and street Some Street 5.
    Value rec = Value::NewMap();
    Map& m = rec.asMap();
    m.set("id", Value(static_cast<std::int64_t>(i)));
    m.set("name", Value("item-" + std::to_string(i)));
    // Prices repeat every 100 records, from 0.5 to 99.5; the queries that filter by price depend
    // on this spread.
    m.set("price", Value(static_cast<double>(i % 100) + 0.5));
    m.set("in_stock", Value(i % 3 != 0));
    Value tags = Value::NewList();
    tags.asList().push_back(Value(i % 2 ? "x" : "y"));
    tags.asList().push_back(Value("common"));
    m.set("tags", tags);
    Value address = Value::NewMap();
    address.asMap().set("city", Value(cities[i % 4]));
    address.asMap().set("street", Value("Some Street " + std::to_string(i % 1000)));
    m.set("address", address);
    m.set("description",
          Value("a record with a longer description text number " + std::to_string(i)));
    items.asList().push_back(rec);
  }
  // The list goes under the root only after it is filled; a count of 0 gives an items key with an
  // empty list.
  Value root = Value::NewMap();
  root.asMap().set("items", items);
  return root;
}

}  // namespace tavlo::bench
