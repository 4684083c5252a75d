// The tagged list: an ordered list of texts, each with a signed 32-bit tag (0 unless set).
// Clear keeps the entries' storage, so a list refilled for every input line stops allocating
// once it has seen its longest line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkorin {

class TTaggedList {
 public:
  struct Entry {
    std::string text;
    int32_t tag = 0;
  };

  int Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  void Clear() { count_ = 0; }

  // Appends a text; returns its index.
  int Add(std::string_view text, int32_t tag = 0);

  // Index accessors raise EListError "List index out of bounds (i)" outside 0..Count()-1.
  const std::string& Text(int index) const { return At(index).text; }
  std::string& MutableText(int index) { return At(index).text; }
  void SetText(int index, std::string_view text) { At(index).text.assign(text); }
  int32_t Tag(int index) const { return At(index).tag; }
  void SetTag(int index, int32_t tag) { At(index).tag = tag; }

  // The live entries in order, for loops that visit every one (no index checks needed).
  std::span<Entry> Entries() { return {entries_.data(), static_cast<size_t>(count_)}; }
  std::span<const Entry> Entries() const { return {entries_.data(), static_cast<size_t>(count_)}; }

  // Index of the first entry whose text equals the given one without regard to case
  // (ANSI code page of the locale), or -1.
  int IndexOfText(std::string_view text) const;
  // Index of the first entry with exactly this tag, or -1.
  int IndexOfTag(int32_t tag) const;

 private:
  Entry& At(int index) {
    CheckIndex(index);
    return entries_[static_cast<size_t>(index)];
  }
  const Entry& At(int index) const {
    CheckIndex(index);
    return entries_[static_cast<size_t>(index)];
  }
  void CheckIndex(int index) const;

  std::vector<Entry> entries_;  // entries_[count_..] are spare storage
  int count_ = 0;
};

}  // namespace velkorin
