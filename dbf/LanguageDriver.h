// The language driver id of a DBF header (byte 29): which code page the file's text is in, so
// that readers decode it without guessing.
#pragma once

#include <cstdint>
#include <optional>

namespace velkorin {

// The id for a code page number, or none when the format has no id for it.
std::optional<uint8_t> LanguageDriverId(unsigned codePage);

}  // namespace velkorin
