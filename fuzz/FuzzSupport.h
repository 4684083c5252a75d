// Shared by the fuzz targets: a scratch folder for the targets that need files, whole-file
// reads and writes, and the check that turns a broken promise into a finding.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace velkorin::fuzz {

// Reports a broken property and aborts, so that libFuzzer saves the input.
[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void Check(bool condition, const char* what, std::string_view detail = {}) {
  if (!condition) Fail(what, detail);
}

// A folder of this process's own, in memory when /dev/shm is there; removed at exit.
class ScratchDir {
 public:
  static const ScratchDir& Get() {
    static ScratchDir dir;
    return dir;
  }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  ScratchDir() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0)
      base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "velkorin-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("cannot create the scratch folder");
    path_ = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Get().path_, ignored);
    });
  }
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& name, const void* data, size_t size) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot write", name);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n <= 0) Fail("cannot write", name);
    p += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

// The whole file, or nothing when it does not exist.
inline bool ReadBytes(const std::string& name, std::string& out) {
  out.clear();
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return true;
}

// "Today" for the targets, so that a run does not depend on the day it runs.
inline platform::Date FixedToday() { return platform::Date{2011, 3, 5}; }

}  // namespace velkorin::fuzz
