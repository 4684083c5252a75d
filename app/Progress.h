// The progress line a long read shows now and then.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "app/RunState.h"
#include "platform/Platform.h"
#include "tables/MyStrings.h"

namespace velkorin {

inline constexpr int64_t kProgressIntervalMs = 500;

// Writes "...processing line N" and notes now as its time.
inline void ShowProgressNow(RunState& s, uint32_t now) {
  s.lastTick = now;
  s.console.WriteLine("...processing line " + IntToStr(s.lineCounter));
}

// Writes "...processing line N" when kProgressIntervalMs have passed since the last one (or
// since s.lastTick was set); true when it did. (The check is what every line pays: kept apart
// from the writing, so that it stays small enough to be inlined.)
inline bool ShowProgress(RunState& s) {
  const uint32_t now = platform::GetTickCount();
  if (std::llabs(static_cast<int32_t>(s.lastTick - now)) < kProgressIntervalMs) [[likely]]
    return false;
  ShowProgressNow(s, now);
  return true;
}

}  // namespace velkorin
