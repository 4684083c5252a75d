// The field types: one description per type letter (C text, D date, N number, L logical, M memo), which
// everything that depends on a field's type asks: the structure's layout, the field definitions
// and the record assembly. A new type is one more entry here and a value file of its own; the
// value files also say what a text means without writing it (ReadDate, ReadNumber,
// ReadLogical).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dbf/DatePattern.h"
#include "dbf/NumericValue.h"
#include "dbf/ValuePlacement.h"

namespace velkorin {

class TMyDBFField;

namespace dbf {
inline constexpr char kFieldSizeOutOfRange[] = "Field size out of range: ";  // + the field name
}  // namespace dbf

// A field's size as its descriptor holds it.
struct TFieldSize {
  int width;
  int decimals;  // 0 for the types without decimals
};

// A field's Format as its type reads it, once at the layout: what the field's values are read
// by. The default reads them as the type always does.
struct TFieldFormat {
  std::optional<TDatePattern> date;                       // D: nothing for the usual forms
  TDecimalSeparator decimal = TDecimalSeparator::Either;  // N
};

// How a type's Default cell becomes the value records take when no input column feeds the field.
enum class TDefaultRule {
  AsText,    // trimmed, in the ANSI code page the structure is in; not checked
  OemValue,  // trimmed and taken into the OEM code page as input values are; a default that is
             // no value of the type (TMyDBFField::ProblemWith) is refused at the layout
};

// Writes the value into the field's Width() bytes at out as the type stores it. True when it is
// stored as it stands; else false with problem set and the type's fallback written.
using TPutValue = bool (*)(const TMyDBFField& field, char* out, std::string_view value,
                           const TPutContext& context, TValueProblem& problem);

// What a field type is. Every rule that differs between types lives in its entry.
struct TFieldType {
  char letter;  // in the descriptor and in the structure's Type cell
  // The width and decimals the structure's Size cell gives a field of the type; raises
  // dbf::kFieldSizeOutOfRange + fieldName for a size the type cannot have.
  TFieldSize (*sizeFromCell)(std::string_view cell, const std::string& fieldName);
  // Whether a definition's size and decimals describe a field of the type.
  bool (*sizeAccepted)(int size, int decimals);
  int fixedWidth;    // the bytes every field of the type takes; 0: as many as its size
  bool hasDecimals;  // a definition keeps its decimals; the other types hold 0
  // The record assembly writes the value inline as text (PutTextOverFill), with no problem
  // possible; the other types go through put.
  bool isText;
  TPutValue put;  // the value's bytes; the empty text too (see the entries)
  // The byte that fills a field no value fed, with zeros and with blanks for what is empty.
  char unfedWithZeros;
  char unfedWithBlanks;
  // The Convert words UPCASE and LOWCASE change the letter case of the values (the others
  // read the same in any case).
  bool takesCasing;
  TDefaultRule defaultRule;
  // Reads a Format cell (not empty, in the OEM code page) into format; false, format untouched,
  // for a pattern the type has none of. nullptr: the type takes no Format.
  bool (*formatFromCell)(std::string_view pattern, TFieldFormat& format);
  // A value longer than the field loses its end (C); the other types keep every character of
  // what they store or warn about what they could not.
  bool cutsValues;
  // The values live in the memo file beside the table (M): a table with such a field has one.
  bool usesMemoFile;

  // The byte that fills a field no value fed, for the fill of the records.
  char UnfedByte(TEmptyFill fill) const {
    return fill == TEmptyFill::Blanks ? unfedWithBlanks : unfedWithZeros;
  }
};

// Every type there is, in the order the messages name them.
std::span<const TFieldType> FieldTypes();

// The type of the letter (exact case), or nullptr when there is none.
const TFieldType* FindFieldType(char letter);

// The type of a field whose Type cell is empty: C.
const TFieldType& DefaultFieldType();

// The message for a letter no type has: "Only "C", "D", "N", "L" or "M" fields are supported at
// this time", naming the letters of FieldTypes().
std::string UnsupportedTypeMessage();

}  // namespace velkorin
