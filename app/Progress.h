// The progress line a long read shows now and then.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "app/RunState.h"
#include "platform/Platform.h"
#include "tables/MyStrings.h"

namespace velkorin {

inline constexpr int64_t kProgressIntervalMs = 500;

// Writes "...processing line N" when kProgressIntervalMs have passed since the last one (or
// since s.lastTick was set); true when it did.
inline bool ShowProgress(RunState& s) {
  const uint32_t now = platform::GetTickCount();
  if (std::llabs(static_cast<int32_t>(s.lastTick - now)) < kProgressIntervalMs) return false;
  s.lastTick = now;
  s.console.WriteLine("...processing line " + IntToStr(s.lineCounter));
  return true;
}

}  // namespace velkorin
