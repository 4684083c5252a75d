// Small helpers shared by the tests: a private temporary folder and whole-file reads/writes.
#pragma once

#ifndef _WIN32
#include <grp.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#ifdef _WIN32
#include <random>
#endif
#include <string>
#include <string_view>

namespace velkorin::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp here: random names until one is new.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      if (attempt == 100) std::abort();
      path_ = std::filesystem::temp_directory_path() / ("velkorin-test-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(path_, ec)) break;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "velkorin-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The full name of a file in the folder.
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

#ifndef _WIN32
// Who a test that runs as root becomes to see what an ordinary user sees ("nobody").
inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;

// For a forked child: gives up root for the ordinary user for good. True when the process now
// runs as an ordinary user (also when it never was root); false when root could not be given up.
inline bool BecomeOrdinaryUser() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(kOrdinaryGroup) == 0 &&
         setuid(kOrdinaryUser) == 0 && geteuid() == kOrdinaryUser;
}

// Makes the ordinary user the owner of a folder and everything in it (links themselves, not
// their targets), when the tests run as root: that user's own files in that user's own folder.
inline void GiveToOrdinaryUser(const std::filesystem::path& folder) {
  if (geteuid() != 0) return;
  auto give = [](const std::filesystem::path& path) {
    if (lchown(path.c_str(), kOrdinaryUser, kOrdinaryGroup) != 0) std::abort();
  };
  give(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    give(entry.path());
}
#endif

}  // namespace velkorin::test
