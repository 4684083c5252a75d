// The field definitions of a table: each field's name, type, size and decimals, and the list of
// them in record order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/FieldTypes.h"
#include "dbf/ValuePlacement.h"
#include "platform/Platform.h"

namespace velkorin {

// A whole number of cache lines to itself: the record loop's workers read the definitions for
// every value, and a definition sharing a line with what another thread writes (allocated next
// to it) would be fetched anew after each such write.
class alignas(platform::kCacheLine) TMyDBFField {
 public:
  // Raises "Too long field name: " + name, UnsupportedTypeMessage() for a letter FindFieldType
  // does not know, or dbf::kFieldSizeOutOfRange + name for a size the type refuses (N:
  // IsValidNumericSize); no definition exists otherwise. decimals counts for "N" only; other
  // types keep 0.
  TMyDBFField(std::string_view name, char type, uint8_t size, uint8_t decimals = 0);
  virtual ~TMyDBFField() = default;

  // Bytes the field takes in a record: the size for "C" and "N", 8 for "D", 1 for "L".
  int Width() const { return width_; }
  // What the field's type is and does.
  const TFieldType& Type() const { return *type_; }
  // Writes the value into the field's Width() bytes at destination as its type stores it: "C"
  // its first bytes followed by the fill, "D" eight digits (or, for no date, 19000000 with zeros
  // and blanks with blanks), "N" right-aligned digits, "L" one letter, "M" the block number of
  // the text appended to memo (blanks without one). Answers the problem when the value could
  // not be stored as it is.
  std::optional<TValueProblem> PutValue(char* destination, std::string_view value,
                                        TodayFunction today = platform::LocalDate,
                                        TEmptyFill fill = TEmptyFill::Zeros,
                                        TMemoSink* memo = nullptr) const;
  // Reads the Format cell pattern (not empty, in the OEM code page) by the field's type, once
  // at the layout, so that PutValue reads the values by it. False, with the format unchanged,
  // when the type takes no Format or has no such pattern.
  bool SetFormat(std::string_view pattern);
  // What the values are read by: the type's usual reading until SetFormat.
  const TFieldFormat& Format() const { return format_; }
  // What PutValue would answer for the value, nothing written.
  std::optional<TValueProblem> ProblemWith(std::string_view value) const;
  // Writes what a field that no value fed holds: the fill for "C" and "D", blanks for "N", "?"
  // for "L".
  void PutEmpty(char* destination, TEmptyFill fill = TEmptyFill::Zeros) const;

  std::string FieldName;
  char FieldType;
  uint8_t FieldSize;
  uint8_t FieldDecimals;  // digits after the point of an "N" field, 0 for the other types

 private:
  const TFieldType* type_;
  // Worked out once. Kept as an int, not the size byte: copies bounded by a byte are expanded
  // by the compiler into string instructions that are slow for short values.
  int width_;
  TFieldFormat format_;
};

class TMyDbfFieldsList {
 public:
  // Checks duplicates (ASCII case-insensitive), the name, the type and the size, in that
  // order; appends.
  TMyDBFField& Add(std::string_view name, char type, uint8_t size, uint8_t decimals = 0);
  // The first definition whose name matches without regard to ASCII case, or nullptr.
  TMyDBFField* Find(std::string_view name) const;
  // Sum of the widths before index; EListError when index > Count().
  int FieldOffset(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  // EListError outside 0..Count()-1.
  TMyDBFField& Items(int index) const;

 private:
  std::vector<std::unique_ptr<TMyDBFField>> items_;
};

}  // namespace velkorin
