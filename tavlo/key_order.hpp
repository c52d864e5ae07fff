// The order in which the JSON, YAML and CBOR writers put the entries of a map.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

namespace tavlo {

enum class KeyOrder {
  Entered,  // the order in which the keys first entered the map (input order for parsed data)
  Sorted,   // ascending byte-wise order of the written keys (CBOR: of the encoded keys)
};

}  // namespace tavlo
