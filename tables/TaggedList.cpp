#include "tables/TaggedList.h"

#include "io/Errors.h"
#include "platform/Platform.h"
#include "tables/NameComparison.h"

namespace velkorin {

int TTaggedList::Add(std::string_view text, int32_t tag) {
  if (static_cast<size_t>(count_) == entries_.size()) {
    // Copy first: text may be an entry of this list, which growing the vector moves.
    entries_.push_back(Entry{std::string(text), tag});
    return count_++;
  }
  Entry& entry = entries_[static_cast<size_t>(count_)];
  // clear + append is the cheap way to refill a string that keeps its storage; text cannot be
  // this spare entry's own text, as spare entries are not reachable from outside.
  entry.text.clear();
  entry.text.append(text);
  entry.tag = tag;
  return count_++;
}

void TTaggedList::CheckIndex(int index) const {
  if (index < 0 || index >= count_) throw EListError(index);
}

int TTaggedList::IndexOfText(std::string_view text) const {
  for (int i = 0; i < count_; ++i) {
    if (NamesEqualIgnoreCase(entries_[static_cast<size_t>(i)].text, text)) return i;
  }
  return -1;
}

int TTaggedList::IndexOfTag(int32_t tag) const {
  for (int i = 0; i < count_; ++i) {
    if (entries_[static_cast<size_t>(i)].tag == tag) return i;
  }
  return -1;
}

}  // namespace velkorin
