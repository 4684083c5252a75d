/*
 * Splits, joins and rewrites file names as plain text, and passes existence tests and removal on
 * to the platform layer. The path functions rest on two positions, the start of the file name and
 * the dot of its extension, so they agree on where a name divides. They keep no state and never
 * look at the disk; the flavour argument alone decides which characters separate.
 */
#include "files/MyFilesLite.h"

#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// A forward slash does not separate under the Windows flavour: "a/b.c" is one file name there.
bool IsDelimiter(char c, PathFlavour flavour) {
  return flavour == PathFlavour::Windows ? (c == '\\' || c == ':') : c == '/';
}

// Position just behind the last separator (or drive colon), 0 when there is none.
size_t FileNameStart(std::string_view name, PathFlavour flavour) {
  // i stays one past the character tested, so the unsigned index never wraps below zero and is
  // itself the answer: "C:a.txt" gives 2 on Windows.
  for (size_t i = name.size(); i > 0; --i) {
    if (IsDelimiter(name[i - 1], flavour)) return i;
  }
  return 0;
}

// Position of the extension's dot, or npos.
size_t ExtensionStart(std::string_view name, PathFlavour flavour) {
  size_t dot = name.rfind('.');
  // A dot before the file name belongs to a directory: in "dir.d/file" the dot is at 3 and the
  // name starts at 6, so there is no extension.
  if (dot == std::string_view::npos || dot < FileNameStart(name, flavour)) return std::string_view::npos;
  return dot;
}

// A name that is not put under the base: on Windows one with a drive colon or a doubled
// backslash (a network name), on POSIX one that begins at the root.
bool IsRooted(std::string_view name, PathFlavour flavour) {
  if (flavour == PathFlavour::Windows)
    return name.find(':') != std::string_view::npos || name.find("\\\\") != std::string_view::npos;
  return !name.empty() && name[0] == '/';
}

}  // namespace

char PathSeparator(PathFlavour flavour) { return flavour == PathFlavour::Windows ? '\\' : '/'; }

std::string IncludeBackslash(std::string_view text, PathFlavour flavour) {
  std::string out(text);
  // Leaving the empty text alone keeps an empty base from turning "a" into the rooted "/a".
  if (!out.empty() && out.back() != PathSeparator(flavour)) out.push_back(PathSeparator(flavour));
  return out;
}

std::string ResolvePath(std::string_view base, std::string_view name, bool leadingDot,
                        bool absolute, bool trailingBackslash, PathFlavour flavour) {
  const char sep = PathSeparator(flavour);
  const std::string dotSep{'.', sep};
  std::string result;
  if (!name.empty() && name[0] == '.') {
    // With "/" as separator, ".out.dbf" becomes "out.dbf", while "../x" keeps both dots and still
    // climbs from the base.
    if (leadingDot && name.size() >= 2 && name[1] != sep && name[1] != '.') {
      name.remove_prefix(1);
    } else if (name.substr(0, 2) == dotSep) {
      name.remove_prefix(2);
    }
    // A name that began with a dot goes under base even when absolute is false.
    result = IncludeBackslash(base, flavour) + std::string(name);
  } else {
    // An empty name stays empty whatever the flags ask, so it never resolves to the base directory
    // itself.
    if (name.empty()) return std::string();
    result = name;
  }
  if (absolute && !IsRooted(result, flavour)) result = IncludeBackslash(base, flavour) + result;
  const std::string doubled{sep, sep};
  result = ReplaceAll(result, doubled, std::string(1, sep));
  if (trailingBackslash) result = IncludeBackslash(result, flavour);
  return result;
}

std::string ExtractFilePath(std::string_view name, PathFlavour flavour) {
  return std::string(name.substr(0, FileNameStart(name, flavour)));
}

std::string ExtractFileName(std::string_view name, PathFlavour flavour) {
  return std::string(name.substr(FileNameStart(name, flavour)));
}

std::string ExtractFileExt(std::string_view name, PathFlavour flavour) {
  size_t dot = ExtensionStart(name, flavour);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// ext is appended as given and must bring its own dot: "a.dbf" with "txt" gives "atxt".
std::string ChangeFileExt(std::string_view name, std::string_view ext, PathFlavour flavour) {
  size_t dot = ExtensionStart(name, flavour);
  std::string out(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
  return out.append(ext);
}

std::string MemoFileName(std::string_view dbfName, PathFlavour flavour) {
  const std::string dbfExt = ExtractFileExt(dbfName, flavour);
  std::string ext = ".dbt";
  // Carries the case of the last letter seen past digits and past the end of a short extension:
  // ".D1" gives ".DBT".
  bool upper = false;
  for (size_t i = 1; i < ext.size(); ++i) {
    if (i < dbfExt.size()) {
      const char c = dbfExt[i];
      if (c >= 'A' && c <= 'Z') upper = true;
      if (c >= 'a' && c <= 'z') upper = false;
    }
    if (upper) ext[i] = static_cast<char>(ext[i] - 'a' + 'A');
  }
  return ChangeFileExt(dbfName, ext, flavour);
}

std::string RelativeNameBase() {
  switch (platform::HostRelativeNameBase()) {
    case platform::RelativeNameBase::WorkingDirectory: return platform::WorkingDirectory();
    case platform::RelativeNameBase::ProgramFolder: break;
  }
  return ExtractFilePath(platform::ExecutablePath());
}

bool FileExists(const std::string& path) { return platform::FileExists(path); }

bool IsDirectory(const std::string& path) { return platform::IsDirectory(path); }

bool RemoveFile(const std::string& path, bool silent, bool recycle) {
  // Only a plain file that is not to be recycled is deleted directly; silent has no effect on that
  // path.
  if (!recycle && !IsDirectory(path)) return platform::DeleteFile(path);
  return platform::ShellDelete(path, silent, recycle);
}

}  // namespace velkorin
