// The walk of a Value that drives a format writer (json_event_writer.hpp,
// yaml_event_writer.hpp, cbor_event_writer.hpp) with its events: what WriteJSON, WriteYAML
// and WriteCBOR do, and what the streamed conversion does to write a Value in the middle of a
// text it converts. The sorted (-S) order of members is the writer's: its NameBefore for text
// names, byte-wise order of its AnyKeyText for keys of any kind.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/limits.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

template <class Writer>
class ValueEvents {
 public:
  // The walk holds its writer, made from `writerArgs`.
  template <class... WriterArgs>
  explicit ValueEvents(bool sorted, WriterArgs&&... writerArgs)
      : w_(std::forward<WriterArgs>(writerArgs)...), sorted_(sorted) {}
  Writer& writer() noexcept { return w_; }

  // Writes `v`, which is at `depth` (the root is at 0). Containers at kMaxNestingDepth and
  // deeper are the writer's beyondLimit.
  void write(const Value& v, std::size_t depth) {
    switch (v.kind()) {
      case Kind::List:
      case Kind::Map:
      case Kind::AnyMap:
        if (depth >= kMaxNestingDepth) {
          w_.beyondLimit(depth, v);
          return;
        }
        if (v.isList())
          list(v.asList(), depth);
        else if (v.isMap())
          map(v.asMap(), depth);
        else
          anyMap(v.asAnyMap(), depth);
        return;
      default:
        w_.scalar(v);
        return;
    }
  }

 private:
  void list(const List& items, std::size_t depth) {
    w_.beginList(depth, items.size());
    bool first = true;
    for (const Value& item : items) {
      w_.item(depth, first);
      first = false;
      write(item, depth + 1);
      w_.flush();
    }
    w_.end(depth, true, items.empty());
  }

  void map(const Map& m, std::size_t depth) {
    w_.beginMap(depth, m.size());
    bool first = true;
    if (!sorted_) {
      for (const auto& [key, value] : m.entries()) {
        w_.name(depth, first, key.view());
        first = false;
        write(value, depth + 1);
        w_.flush();
      }
    } else {
      Level& level = this->level(depth);
      for (const auto& [key, value] : m.entries()) {
        std::string_view name = Writer::SortName(key.view(), level.spare);
        if (name.data() != key.view().data())
          name = level.names.emplace_back(std::move(level.spare));
        level.members.emplace_back(name, &value);
      }
      std::sort(level.members.begin(), level.members.end(),
                [](const auto& a, const auto& b) { return Writer::NameBefore(a.first, b.first); });
      for (const auto& [name, value] : level.members) {
        w_.validName(depth, first, name);
        first = false;
        write(*value, depth + 1);
        w_.flush();
      }
    }
    w_.end(depth, false, m.empty());
  }

  // Keys of any kind, each with the writer's text for it; sorted by that text (keys with
  // the same text keep their entry order).
  void anyMap(const AnyMap& m, std::size_t depth) {
    auto& keyed = anyScratch(depth);
    for (const auto& entry : m.entries()) {
      keyed.emplace_back(std::string(), &entry);
      Writer::AnyKeyText(entry.first, sorted_, keyed.back().first);
    }
    if (sorted_)
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    w_.beginMap(depth, m.size());
    bool first = true;
    for (const auto& [text, entry] : keyed) {
      w_.anyName(depth, first, entry->first, text);
      first = false;
      write(entry->second, depth + 1);
      w_.flush();
    }
    w_.end(depth, false, m.empty());
  }

  // One list of members per depth, reused, so that writing allocates only while the deepest
  // level grows; deques keep the lists of outer levels in place while deeper ones are added.
  struct Level {
    std::vector<std::pair<std::string_view, const Value*>> members;
    std::deque<std::string> names;  // names the writer sorts by, where it changes them
    std::string spare;
  };
  Level& level(std::size_t depth) {
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    Level& l = levels_[depth];
    l.members.clear();
    l.names.clear();
    return l;
  }
  std::vector<std::pair<std::string, const AnyMap::Entry*>>& anyScratch(std::size_t depth) {
    if (anyLevels_.size() <= depth) anyLevels_.resize(depth + 1);
    anyLevels_[depth].clear();
    return anyLevels_[depth];
  }

  Writer w_;
  bool sorted_;
  std::deque<Level> levels_;
  std::deque<std::vector<std::pair<std::string, const AnyMap::Entry*>>> anyLevels_;
};

}  // namespace tavlo::detail
