// The operating-system services the program uses, behind one narrow interface.
// Each host has its own implementation (platform/posix, later platform/windows), chosen by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/OutputFile.h"

namespace velkorin::platform {

// ---- process -------------------------------------------------------------------------------

// Called once at the start of main: signal dispositions and the like, so that a closed pipe or a
// file size limit shows up as a failed write instead of ending the process.
void InitProcess();

// Full path of the running executable; empty if the system cannot tell.
std::string ExecutablePath();

// What a relative name on the command line is taken against: the working directory, as every
// POSIX tool does, or the program's own folder (Windows, where batch jobs rely on it).
enum class RelativeNameBase { WorkingDirectory, ProgramFolder };
RelativeNameBase HostRelativeNameBase();

// The working directory's full path; empty if the system cannot tell.
std::string WorkingDirectory();

// The lines --help shows about what the host decides: relative names, the console's encoding,
// closed standard streams.
std::vector<std::string_view> HostHelpLines();

// The program's file name as the usage text shows it ("velkorin", "velkorin.exe").
std::string_view ProgramName();

// Shows the usage text with the banner; the host decides how (message box, standard error).
void ShowUsage(std::string_view banner, std::string_view text);

// Writes one line of last resort to standard error, ignoring any failure.
void WriteStderrLine(std::string_view line) noexcept;

// Milliseconds from a monotonic clock, cut to 32 bits (wraps).
uint32_t GetTickCount();

struct Date {
  int Year;
  int Month;  // 1..12
  int Day;    // 1..31
};
Date LocalDate();

// ---- memory --------------------------------------------------------------------------------

// Frees what AllocateLargeBuffer gave.
struct LargeBufferDeleter {
  void operator()(char* buffer) const noexcept;
};
using LargeBuffer = std::unique_ptr<char[], LargeBufferDeleter>;

// A buffer of size bytes, left unset, for the few buffers of a few MiB that a run fills again and
// again (the input's). Where the host can, one of at least its large page (2 MiB on Linux)
// comes in large pages: a fresh small page costs a fault at its first touch, and on some virtual
// machines a buffer's faults cost more than a run's copying through it. The host may then round
// the memory it takes up to whole large pages. Throws std::bad_alloc when there is no memory.
LargeBuffer AllocateLargeBuffer(size_t size);

// ---- code pages ----------------------------------------------------------------------------

// The ANSI/OEM pair of single-byte code pages with their casing, as 256-entry tables.
struct CodePageTables {
  unsigned char AnsiToOem[256];
  unsigned char OemToAnsi[256];
  unsigned char Upper[256];  // locale upper-casing in the ANSI code page
  unsigned char Lower[256];  // locale lower-casing in the ANSI code page
  // Casing in the OEM code page through each byte's character: a byte whose character has no
  // case, or whose cased character the OEM page lacks, maps to itself.
  unsigned char OemUpper[256];
  unsigned char OemLower[256];
  char32_t AnsiUnicode[256];  // the character of each ANSI byte, or kNoCodePoint
  char32_t OemUnicode[256];   // the character of each OEM byte, or kNoCodePoint
  unsigned OemCodePage;       // the OEM code page's number, such as 866
};
inline constexpr char32_t kNoCodePoint = 0xFFFFFFFF;  // a byte the code page leaves undefined

// The processors' cache line, as far as data shared between threads goes: the x86 processors
// both builds run on.
inline constexpr size_t kCacheLine = 64;

// Built once on first use. Throws Exception "Unsupported code page setting: ..." when the
// configured pair cannot be converted; later calls throw the same again.
const CodePageTables& CodePages();

// Makes CodePages() answer the pair of setting ("1252,850", as VELKORIN_CODEPAGES spells it)
// from now on: the --codepages option at start-up, and tests and fuzz targets that try several
// pairs in one process; not while a conversion runs. Throws as CodePages() does when the pair cannot be converted. On Windows the
// pair is the system's: every setting is refused there.
void SelectCodePages(const std::string& setting);

// ---- file system ---------------------------------------------------------------------------

enum class PathFlavour { Windows, Posix };
PathFlavour HostPathFlavour();

// An existing file that is not a directory (on POSIX: a regular file, or a symbolic link that
// does not lead to a directory).
bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Whether two names reach the same existing file (links and other spellings included).
bool SameFile(const std::string& a, const std::string& b);
// Plain removal of one file; false when it fails. A file the user may not write is not
// removed (a read-only file on Windows); a symbolic link goes as a link.
bool DeleteFile(const std::string& path);
// Removal of a file or a whole directory tree (the shell's way); false when it fails.
bool ShellDelete(const std::string& path, bool silent, bool recycle);

// A file opened for reading; the empty name stands for standard input.
// Every failure is an EInOutError with the host's error code mapped to the program's codes.
class InputFile {
 public:
  explicit InputFile(const std::string& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to size bytes; 0 means the end of the input (a closed pipe included).
  size_t Read(char* buffer, size_t size);
  // Closes the file (standard input stays open); a failure raises EInOutError.
  void Close();

 private:
  intptr_t handle_;
  bool owned_;
};

// How an output file is opened: Create makes a new file or empties the one there (a symbolic
// link to a file goes as a link, the new file takes its place); Existing opens the file that is
// there (following a link) and keeps its bytes.
enum class OutputMode { Create, Existing };

// A file opened for reading and writing and held by this program alone: an exclusive lock (an
// advisory lock on POSIX, a share mode that refuses other writers on Windows) taken before any
// byte changes and held until it is closed. The contracts are OutputFile's (io/OutputFile.h).
class OutputFile final : public velkorin::OutputFile {
 public:
  // Throws EInOutError when the file cannot be opened, with ioerror::kSharingViolation when
  // another writer holds it (nothing changed then).
  explicit OutputFile(const std::string& name, OutputMode mode = OutputMode::Create);
  // Closes the file, swallowing a failure (Close() first to see it).
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, size_t size) override;
  int64_t Position() const override { return position_; }
  size_t Read(void* data, size_t size) override;
  int64_t Size() const override;
  void Seek(int64_t position) override;
  void Truncate(int64_t position) override;
  void Close() override;
  void Discard() override;

 private:
  std::string name_;
  intptr_t handle_;
  int64_t position_ = 0;
};

// The opener the DBF writer uses unless it is given another: the host's file, OutputMode::Create.
std::unique_ptr<velkorin::OutputFile> OpenOutputFile(const std::string& name);
// The host's file as it is, OutputMode::Existing: for extending a table.
std::unique_ptr<velkorin::OutputFile> OpenExistingOutputFile(const std::string& name);

// ---- console -------------------------------------------------------------------------------

// Whether console lines go out in UTF-8: on POSIX when the character set of the user's locale
// (LC_ALL, LC_CTYPE, LANG) is UTF-8; never on Windows, whose console lines are OEM bytes.
bool ConsoleWantsUtf8();
// The line end the host's console expects ("\n", or "\r\n" on Windows).
std::string_view ConsoleLineEnd();
bool StdoutIsConsole();
// Writes all bytes to standard output or raises EInOutError.
void WriteStdout(const char* data, size_t size);

}  // namespace velkorin::platform
