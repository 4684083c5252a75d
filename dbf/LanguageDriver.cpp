/*
 * Maps a code page number to its one-byte id by scanning a small constant table from the start.
 */
#include "dbf/LanguageDriver.h"

namespace velkorin {
namespace {

struct LanguageDriver {
  unsigned codePage;
  uint8_t id;
};

constexpr LanguageDriver kLanguageDrivers[] = {
    {437, 0x01},  {850, 0x02},  {1252, 0x03}, {852, 0x64},  {866, 0x65},  {865, 0x66},
    {861, 0x67},  {737, 0x6A},  {857, 0x6B},  {860, 0x24},  {863, 0x1C},  {1250, 0xC8},
    {1251, 0xC9}, {1254, 0xCA}, {1253, 0xCB}, {1255, 0x7D}, {1256, 0x7E},
};

}  // namespace

// 1251 gives 0xC9; an unlisted page such as 932 gives nullopt, never a default id.
std::optional<uint8_t> LanguageDriverId(unsigned codePage) {
  for (const LanguageDriver& driver : kLanguageDrivers) {
    if (driver.codePage == codePage) return driver.id;
  }
  return std::nullopt;
}

}  // namespace velkorin
