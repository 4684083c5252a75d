// Windows implementation of the platform interface, on the system's own services: its ANSI and
// OEM code pages, its casing rules, its file sharing and its message box.
#include "platform/windows/Win32.h"
// After windows.h: shellapi.h needs its types, and the lean set leaves it out.
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "io/Errors.h"
#include "platform/Platform.h"

namespace velkorin::platform {
namespace {

constexpr DWORD kMaxChunk = 1u << 30;  // one ReadFile/WriteFile call moves at most this much

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// The program's I/O error codes are the system's own, except for the two it renumbers.
int IoErrorCode(DWORD error) {
  switch (error) {
    case ERROR_HANDLE_EOF: return ioerror::kReadBeyondEnd;
    case ERROR_DISK_FULL: return ioerror::kDiskFull;
    default: return static_cast<int>(error);
  }
}

[[noreturn]] void ThrowIoError(DWORD error) { throw EInOutError(IoErrorCode(error)); }

// Every byte value once, for building the tables through the buffer forms of the conversions
// (the plain forms would stop at the zero byte).
void AllBytes(unsigned char (&table)[256]) {
  for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b);
}

// The character of every byte of a code page; undefined bytes get kNoCodePoint.
void UnicodeOf(UINT codePage, char32_t (&table)[256]) {
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    wchar_t out[2];
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    table[b] = n == 1 ? static_cast<char32_t>(out[0]) : kNoCodePoint;
  }
}

// The OEM byte of each ANSI byte through its character, without the system's best fit: a byte
// whose character the OEM page lacks (or that has none) becomes "?", so the program's own
// stand-ins decide what is written for it, as on every host.
void AnsiToOemExactly(const char32_t (&ansiUnicode)[256], unsigned char (&table)[256]) {
  for (int b = 0; b < 256; ++b) {
    table[b] = b == 0 ? 0 : static_cast<unsigned char>('?');
    if (b == 0 || ansiUnicode[b] == kNoCodePoint || ansiUnicode[b] > 0xFFFF) continue;
    const wchar_t c = static_cast<wchar_t>(ansiUnicode[b]);
    char out;
    BOOL lacking = FALSE;
    if (WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, &c, 1, &out, 1, nullptr, &lacking) == 1 &&
        !lacking)
      table[b] = static_cast<unsigned char>(out);
  }
}

// Casing in the OEM code page through each byte's character, by the system's rules; a byte
// whose cased character the page lacks (or that has no character) stays itself.
void OemCasing(const char32_t (&oemUnicode)[256], bool upper, unsigned char (&table)[256]) {
  for (int b = 0; b < 256; ++b) {
    table[b] = static_cast<unsigned char>(b);
    if (oemUnicode[b] == kNoCodePoint || oemUnicode[b] > 0xFFFF) continue;
    wchar_t c = static_cast<wchar_t>(oemUnicode[b]);
    if (upper) {
      CharUpperBuffW(&c, 1);
    } else {
      CharLowerBuffW(&c, 1);
    }
    char out;
    BOOL lacking = FALSE;
    if (WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, &c, 1, &out, 1, nullptr, &lacking) == 1 &&
        !lacking)
      table[b] = static_cast<unsigned char>(out);
  }
}

CodePageTables BuildTables() {
  CodePageTables t{};
  unsigned char all[256];
  AllBytes(all);
  OemToCharBuffA(reinterpret_cast<LPCSTR>(all), reinterpret_cast<LPSTR>(t.OemToAnsi), 256);
  AllBytes(t.Upper);
  CharUpperBuffA(reinterpret_cast<LPSTR>(t.Upper), 256);
  AllBytes(t.Lower);
  CharLowerBuffA(reinterpret_cast<LPSTR>(t.Lower), 256);
  UnicodeOf(CP_ACP, t.AnsiUnicode);
  UnicodeOf(CP_OEMCP, t.OemUnicode);
  AnsiToOemExactly(t.AnsiUnicode, t.AnsiToOem);
  OemCasing(t.OemUnicode, true, t.OemUpper);
  OemCasing(t.OemUnicode, false, t.OemLower);
  t.OemCodePage = GetOEMCP();
  return t;
}

constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, not in every SDK

// Errors of a write that failed because the file cannot grow: no space left, or its size limit
// or the user's quota reached.
bool FileCannotGrow(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
         error == ERROR_FILE_TOO_LARGE || error == kErrorDiskQuotaExceeded;
}

DWORD Chunk(size_t size) { return size > kMaxChunk ? kMaxChunk : static_cast<DWORD>(size); }

}  // namespace

// ---- process ----

void InitProcess() {
  // A batch job must not stop at a "no disk in drive" box; the failure is reported instead.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // A standard handle the parent did not give is the null device, as on POSIX: the console
  // lines then go nowhere instead of failing the run.
  const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD which : standard) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const HANDLE null = CreateFileA("NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  }
  // The program writes its own CR LF; nothing of the runtime may translate the bytes.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
}

RelativeNameBase HostRelativeNameBase() { return RelativeNameBase::ProgramFolder; }

std::string WorkingDirectory() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return std::string();
  std::string path(size, '\0');
  const DWORD n = GetCurrentDirectoryA(size, path.data());
  if (n == 0 || n >= size) return std::string();
  path.resize(n);
  return path;
}

std::vector<std::string_view> HostHelpLines() {
  return {
      "relative names are taken against the program's folder",
      "console lines are in the OEM code page",
      "a missing standard handle is the null device",
  };
}

std::string_view ProgramName() { return "velkorin.exe"; }

void ShowUsage(std::string_view banner, std::string_view text) {
  const std::string caption(banner);
  const std::string body(text);
  MessageBoxA(nullptr, body.c_str(), caption.c_str(), MB_OK);
}

void WriteStderrLine(std::string_view line) noexcept {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  std::string all(line);
  all.append("\r\n");
  const char* p = all.data();
  size_t left = all.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(err, p, Chunk(left), &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

uint32_t GetTickCount() { return ::GetTickCount(); }

Date LocalDate() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return Date{now.wYear, now.wMonth, now.wDay};
}

// ---- memory ----

// Large pages need a privilege that user accounts lack: the buffers take small ones.
void LargeBufferDeleter::operator()(char* buffer) const noexcept { std::free(buffer); }

LargeBuffer AllocateLargeBuffer(size_t size) {
  void* plain = std::malloc(size);
  if (plain == nullptr && size != 0) throw std::bad_alloc();
  return LargeBuffer(static_cast<char*>(plain));
}

// ---- code pages ----

// The system's own pair (GetACP/GetOEMCP) always converts, so there is nothing to refuse here.
const CodePageTables& CodePages() {
  static const CodePageTables tables = BuildTables();
  return tables;
}

void SelectCodePages(const std::string& setting) {
  throw Exception("Unsupported code page setting: ", std::string_view(setting));
}

// ---- file system ----

PathFlavour HostPathFlavour() { return PathFlavour::Windows; }

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // A file another program holds may hide its attributes while its directory still lists it.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  // Opened for no access at all, so that a file held by another program can still be asked.
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return ok != 0;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return identify(a, ia) && identify(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool DeleteFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool ShellDelete(const std::string& path, bool silent, bool recycle) {
  // The shell takes a list of names ended by an empty one: the path, then a second zero.
  std::string from(path);
  from.push_back('\0');
  SHFILEOPSTRUCTA operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  FILEOP_FLAGS flags = 0;
  if (recycle) flags |= FOF_ALLOWUNDO;
  if (silent) flags |= FOF_SILENT | FOF_NOCONFIRMATION;
  operation.fFlags = flags;
  return SHFileOperationA(&operation) == 0;
}

// ---- input ----

InputFile::InputFile(const std::string& name)
    : handle_(FromHandle(GetStdHandle(STD_INPUT_HANDLE))), owned_(false) {
  if (name.empty()) return;
  // Others may go on reading the file, but not write it while it is read.
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowIoError(GetLastError());
  handle_ = FromHandle(file);
  owned_ = true;
}

InputFile::~InputFile() {
  if (owned_) CloseHandle(AsHandle(handle_));
}

size_t InputFile::Read(char* buffer, size_t size) {
  DWORD got = 0;
  if (ReadFile(AsHandle(handle_), buffer, Chunk(size), &got, nullptr)) return got;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE) return 0;  // the writing end went away: the end of the input
  ThrowIoError(error);
}

void InputFile::Close() {
  if (!owned_) return;
  owned_ = false;
  if (!CloseHandle(AsHandle(handle_))) ThrowIoError(GetLastError());
}

// ---- output ----

OutputFile::OutputFile(const std::string& name, OutputMode mode)
    : name_(name), handle_(FromHandle(INVALID_HANDLE_VALUE)) {
  // Others may read the file while it is written, but no other writer may open it: a second
  // writer fails with ERROR_SHARING_VIOLATION, which is kSharingViolation. The old file is
  // opened as it is and emptied only once this handle holds it.
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            mode == OutputMode::Create ? OPEN_ALWAYS : OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowIoError(GetLastError());
  if (mode == OutputMode::Create && GetFileType(file) == FILE_TYPE_DISK && !SetEndOfFile(file)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    ThrowIoError(error);
  }
  handle_ = FromHandle(file);
}

OutputFile::~OutputFile() {
  try {
    Close();
  } catch (const EWriteError&) {
    // A destructor cannot report; Close() is there for callers that want to see the failure.
  }
}

void OutputFile::Write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    const bool ok = WriteFile(AsHandle(handle_), p, Chunk(size), &written, nullptr) != 0;
    p += written;
    size -= written;
    position_ += written;
    if (!ok || written == 0) throw EWriteError(!ok && FileCannotGrow(GetLastError()));
  }
}

size_t OutputFile::Read(void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t got = 0;
  while (got < size) {
    DWORD read = 0;
    if (!ReadFile(AsHandle(handle_), p + got, Chunk(size - got), &read, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      ThrowIoError(error);
    }
    if (read == 0) break;
    got += read;
  }
  position_ += static_cast<int64_t>(got);
  return got;
}

int64_t OutputFile::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(handle_), &size)) ThrowIoError(GetLastError());
  return static_cast<int64_t>(size.QuadPart);
}

void OutputFile::Seek(int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  if (!SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN)) throw EWriteError();
  position_ = position;
}

void OutputFile::Truncate(int64_t position) {
  Seek(position);
  if (!SetEndOfFile(AsHandle(handle_))) throw EWriteError();
}

void OutputFile::Close() {
  if (AsHandle(handle_) == INVALID_HANDLE_VALUE) return;
  HANDLE file = AsHandle(handle_);
  handle_ = FromHandle(INVALID_HANDLE_VALUE);
  // The handle is gone whatever the answer; a failure may have lost what was written.
  if (!CloseHandle(file)) throw EWriteError(FileCannotGrow(GetLastError()));
}

void OutputFile::Discard() {
  // Only a file on a disk goes: the name might be a device such as NUL.
  const bool onDisk = AsHandle(handle_) != INVALID_HANDLE_VALUE &&
                      GetFileType(AsHandle(handle_)) == FILE_TYPE_DISK;
  Close();
  if (onDisk) DeleteFileA(name_.c_str());
}

std::unique_ptr<velkorin::OutputFile> OpenOutputFile(const std::string& name) {
  return std::make_unique<OutputFile>(name);
}

std::unique_ptr<velkorin::OutputFile> OpenExistingOutputFile(const std::string& name) {
  return std::make_unique<OutputFile>(name, OutputMode::Existing);
}

// ---- console ----

bool ConsoleWantsUtf8() { return false; }

std::string_view ConsoleLineEnd() { return "\r\n"; }

bool StdoutIsConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // A character device that answers the console-mode query; NUL and serial ports do not.
  return GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode) != 0;
}

void WriteStdout(const char* data, size_t size) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(out, data, Chunk(size), &written, nullptr)) ThrowIoError(GetLastError());
    if (written == 0) ThrowIoError(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
}

}  // namespace velkorin::platform
