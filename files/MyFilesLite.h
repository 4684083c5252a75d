// File names and file removal. The path operations are pure text functions over a path
// flavour: Windows (backslash, drive colon, double backslash) or POSIX ("/", rooted names).
#pragma once

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace velkorin {

using platform::PathFlavour;

char PathSeparator(PathFlavour flavour = platform::HostPathFlavour());

// The text ending with the separator; the empty text stays empty.
std::string IncludeBackslash(std::string_view text,
                             PathFlavour flavour = platform::HostPathFlavour());

// Resolves a command-line name against base (a directory). leadingDot: ".name" loses its dot;
// absolute: a relative name is put under base; trailingBackslash: the result ends with the
// separator. Works on the text alone.
std::string ResolvePath(std::string_view base, std::string_view name, bool leadingDot,
                        bool absolute, bool trailingBackslash,
                        PathFlavour flavour = platform::HostPathFlavour());

// Directory part (up to and including the last separator, or drive colon on Windows), file name,
// extension (from the last dot of the file name, dot included, or empty).
std::string ExtractFilePath(std::string_view name, PathFlavour flavour = platform::HostPathFlavour());
std::string ExtractFileName(std::string_view name, PathFlavour flavour = platform::HostPathFlavour());
std::string ExtractFileExt(std::string_view name, PathFlavour flavour = platform::HostPathFlavour());
// Replaces the extension, or appends one; the empty extension removes it.
std::string ChangeFileExt(std::string_view name, std::string_view ext,
                          PathFlavour flavour = platform::HostPathFlavour());

// The memo file beside the DBF dbfName: the same name with the extension ".dbt", each letter in
// the case of the DBF extension's letter at its place (of the nearest letter before it where
// there is none; lower case without any): "out.dbf" gives "out.dbt", "OUT.DBF" "OUT.DBT",
// "Out.Dbf" "Out.Dbt". A name without an extension gets ".dbt" appended.
std::string MemoFileName(std::string_view dbfName,
                         PathFlavour flavour = platform::HostPathFlavour());

// The folder relative command-line names are resolved against, as the host takes them: the
// working directory, or the folder of the running program (with its separator).
std::string RelativeNameBase();

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Removes a file (or, for a directory or with recycle, hands it to the shell's removal).
bool RemoveFile(const std::string& path, bool silent, bool recycle);

}  // namespace velkorin
