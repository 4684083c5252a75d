// The dBASE III file family's fixed numbers: the table header and field descriptors (version
// 0x03, no memo file), record flags, the bytes that end parts of the file, and the little-endian
// stores and loads every multi-byte integer of these files goes through. Shared by every writer
// and reader of the family.
#pragma once

#include <cstdint>

namespace velkorin {

namespace dbf {
inline constexpr int kHeaderSize = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr int kFieldNameSize = 11;   // 10 characters and a terminating zero
inline constexpr int kMaxFieldNameLength = 10;
inline constexpr uint8_t kVersion = 0x03;
inline constexpr uint8_t kVersionWithMemo = 0x83;  // a table with memo fields, beside its .dbt
inline constexpr uint8_t kTerminator = 0x0D;
inline constexpr int kTerminatorSize = 1;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr uint8_t kLiveRecord = 0x20;  // the blank; only '*' marks a deleted record
inline constexpr int kDeletionFlagSize = 1;
inline constexpr int kMaxRecordSize = 65535;  // the record buffer holds 65,536 bytes
inline constexpr int kMaxHeaderLength = 65535;  // header, descriptors and terminator: 16 bits
inline constexpr int32_t kMaxRecordCount = INT32_MAX;
inline constexpr char kBlank = ' ';  // dBASE's filler of what is empty

// Header bytes.
inline constexpr int kHeaderYearAt = 1;  // years since 1900
inline constexpr int kHeaderMonthAt = 2;
inline constexpr int kHeaderDayAt = 3;
inline constexpr int kHeaderRecordCountAt = 4;   // 32 bits
inline constexpr int kHeaderLengthAt = 8;        // 16 bits
inline constexpr int kHeaderRecordLengthAt = 10; // 16 bits
inline constexpr int kHeaderLanguageDriverAt = 29;
inline constexpr int kHeaderYearBase = 1900;

// Field descriptor bytes.
inline constexpr int kDescriptorTypeAt = 11;
inline constexpr int kDescriptorDisplacementAt = 12;  // 32 bits
inline constexpr int kDescriptorLengthAt = 16;
inline constexpr int kDescriptorDecimalsAt = 17;
}  // namespace dbf

// Writes the low 16 bits of value at at, low byte first.
inline void StoreLE16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Writes value at at in four bytes, low byte first.
inline void StoreLE32(uint8_t* at, uint32_t value) {
  StoreLE16(at, value);
  StoreLE16(at + 2, value >> 16);
}

// The 16-bit number stored at at, low byte first.
inline uint32_t LoadLE16(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}

// The 32-bit number stored at at, low byte first.
inline uint32_t LoadLE32(const uint8_t* at) { return LoadLE16(at) | LoadLE16(at + 2) << 16; }

}  // namespace velkorin
