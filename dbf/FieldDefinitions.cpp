/*
 * Checks field definitions as they are built and leaves what differs by type to the TFieldType
 * entry found by the letter. The constructor settles type and width once, and SetFormat must
 * precede the PutValue calls that are to read by it. A field's place in the record follows from
 * the widths of those added before it.
 */
#include "dbf/FieldDefinitions.h"

#include <cstring>
#include <utility>

#include "dbf/DbfFormat.h"
#include "io/Errors.h"
#include "tables/MyStrings.h"

namespace velkorin {

TMyDBFField::TMyDBFField(std::string_view name, char type, uint8_t size, uint8_t decimals)
    : FieldName(name), FieldType(type), FieldSize(size), FieldDecimals(0), type_(nullptr), width_(0) {
  if (name.empty() || name.size() > static_cast<size_t>(dbf::kMaxFieldNameLength))
    throw Exception("Too long field name: " + FieldName);
  type_ = FindFieldType(type);
  if (type_ == nullptr) throw Exception(UnsupportedTypeMessage());
  if (!type_->sizeAccepted(size, decimals)) throw Exception(dbf::kFieldSizeOutOfRange + FieldName);
  if (type_->hasDecimals) FieldDecimals = decimals;
  // A fixed width overrides the size given: "D" with size 20 still takes 8 bytes, "C" with size 20
  // takes 20.
  width_ = type_->fixedWidth != 0 ? type_->fixedWidth : size;
}

std::optional<TValueProblem> TMyDBFField::PutValue(char* destination, std::string_view value,
                                                   TodayFunction today, TEmptyFill fill,
                                                   TMemoSink* memo) const {
  TValueProblem problem{};
  if (type_->put(*this, destination, value, TPutContext{today, fill, memo}, problem))
    return std::nullopt;
  return problem;
}

bool TMyDBFField::SetFormat(std::string_view pattern) {
  return type_->formatFromCell != nullptr && type_->formatFromCell(pattern, format_);
}

std::optional<TValueProblem> TMyDBFField::ProblemWith(std::string_view value) const {
  char scratch[UINT8_MAX + 1];  // the widest field a size byte describes
  // With no memo sink passed, checking an "M" value appends nothing.
  return PutValue(scratch, value);
}

void TMyDBFField::PutEmpty(char* destination, TEmptyFill fill) const {
  // Not the same as PutValue of an empty text: with zeros, an unfed "D" field gets eight zero
  // bytes, not "19000000".
  std::memset(destination, type_->UnfedByte(fill), static_cast<size_t>(Width()));
}

TMyDBFField& TMyDbfFieldsList::Add(std::string_view name, char type, uint8_t size, uint8_t decimals) {
  if (Find(name) != nullptr) throw Exception("Field duplicates not allowed!");
  auto field = std::make_unique<TMyDBFField>(name, type, size, decimals);
  // Appended only once fully built, so a refused definition leaves the list unchanged. References
  // handed out survive the vector's growth, as it moves only the pointers.
  items_.push_back(std::move(field));
  return *items_.back();
}

TMyDBFField* TMyDbfFieldsList::Find(std::string_view name) const {
  for (const auto& field : items_) {
    if (AsciiEqualIgnoreCase(field->FieldName, name)) return field.get();
  }
  return nullptr;
}

int TMyDbfFieldsList::FieldOffset(int index) const {
  // Count() itself is allowed and gives the total width: for widths 10, 8 and 5, index 2 gives 18
  // and index 3 gives 23.
  if (index > Count()) throw EListError(index);
  int offset = 0;
  for (int i = 0; i < index; ++i) offset += items_[static_cast<size_t>(i)]->Width();
  return offset;
}

TMyDBFField& TMyDbfFieldsList::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *items_[static_cast<size_t>(index)];
}

}  // namespace velkorin
