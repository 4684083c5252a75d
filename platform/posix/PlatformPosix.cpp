// POSIX implementation of the platform interface.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <wctype.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>

#include "io/Errors.h"
#include "platform/Platform.h"

namespace velkorin::platform {
namespace {

constexpr const char* kCodePagesVariable = "VELKORIN_CODEPAGES";
constexpr const char* kDefaultCodePages = "1251,866";
constexpr unsigned char kUnmappable = '?';

// Maps errno to the program's I/O error codes; codes without a text keep the errno value.
[[noreturn]] void ThrowIoError(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      // A missing folder on the way is "Invalid filename", a missing file "File not found".
      std::filesystem::path parent = std::filesystem::path(path).parent_path();
      std::error_code ec;
      if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        throw EInOutError(ioerror::kPathNotFound);
      throw EInOutError(ioerror::kFileNotFound);
    }
    case ENOTDIR: throw EInOutError(ioerror::kPathNotFound);
    case EMFILE:
    case ENFILE: throw EInOutError(ioerror::kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR: throw EInOutError(ioerror::kAccessDenied);
    case ENOSPC: throw EInOutError(ioerror::kDiskFull);
    default: throw EInOutError(err, "I/O error " + std::to_string(err));
  }
}

// ---- code pages ----

class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts in to out; returns the bytes produced, or -1 (with errno) when it cannot.
  long Convert(const char* in, size_t inSize, char* out, size_t outSize) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t srcLeft = inSize;
    size_t dstLeft = outSize;
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return -1;
    if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return -1;
    return static_cast<long>(dst - out);
  }

 private:
  iconv_t cd_;
};

// One single-byte code page: byte <-> Unicode code point.
struct SingleBytePage {
  std::optional<char32_t> toUnicode[256];
  std::unique_ptr<Iconv> fromUnicode;

  std::optional<unsigned char> Encode(char32_t c) const {
    char out[8];
    long n = fromUnicode->Convert(reinterpret_cast<const char*>(&c), sizeof c, out, sizeof out);
    if (n != 1) return std::nullopt;
    return static_cast<unsigned char>(out[0]);
  }
};

// Opens the code page with the number given, or answers nothing when iconv cannot convert it
// or it is not a single-byte code page.
std::optional<SingleBytePage> OpenPage(const std::string& number) {
  for (const char* prefix : {"CP", "IBM", "WINDOWS-"}) {
    std::string name = prefix + number;
    // Code points travel as char32_t in the machine's own byte order.
    const char* ucs4 = std::endian::native == std::endian::little ? "UCS-4LE" : "UCS-4BE";
    auto decode = std::make_unique<Iconv>(ucs4, name);
    auto encode = std::make_unique<Iconv>(name, ucs4);
    if (!decode->ok() || !encode->ok()) continue;
    SingleBytePage page;
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      char32_t out[2];
      long n = decode->Convert(&in, 1, reinterpret_cast<char*>(out), sizeof out);
      if (n == static_cast<long>(sizeof(char32_t))) {
        page.toUnicode[b] = out[0];
      } else if (n < 0 && errno == EINVAL) {
        return std::nullopt;  // a lead byte: a multi-byte code page
      }
    }
    page.fromUnicode = std::move(encode);
    return page;
  }
  return std::nullopt;
}

bool ParseCodePages(const std::string& value, std::string& ansi, std::string& oem) {
  size_t comma = value.find(',');
  if (comma == std::string::npos) return false;
  ansi = value.substr(0, comma);
  oem = value.substr(comma + 1);
  auto digitsOnly = [](const std::string& s) {
    return !s.empty() && s.size() <= 5 &&
           s.find_first_not_of("0123456789") == std::string::npos;
  };
  return digitsOnly(ansi) && digitsOnly(oem);
}

CodePageTables BuildTables(const std::string& value) {
  std::string ansiNumber, oemNumber;
  std::optional<SingleBytePage> ansi, oem;
  if (ParseCodePages(value, ansiNumber, oemNumber)) {
    ansi = OpenPage(ansiNumber);
    oem = OpenPage(oemNumber);
  }
  if (!ansi || !oem) throw Exception("Unsupported code page setting: ", std::string_view(value));

  // The casing comes from the Unicode tables; without them no letter beyond ASCII would match.
  locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (unicode == static_cast<locale_t>(0))
    throw Exception("Unsupported code page setting: ", std::string_view(value));
  CodePageTables t{};
  t.OemCodePage = static_cast<unsigned>(std::stoul(oemNumber));
  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    t.Upper[b] = t.Lower[b] = t.OemUpper[b] = t.OemLower[b] = c;
    t.AnsiToOem[b] = t.OemToAnsi[b] = b == 0 ? 0 : kUnmappable;
    t.AnsiUnicode[b] = ansi->toUnicode[b].value_or(kNoCodePoint);
    t.OemUnicode[b] = oem->toUnicode[b].value_or(kNoCodePoint);
    if (b == 0) continue;
    if (ansi->toUnicode[b]) {
      char32_t u = *ansi->toUnicode[b];
      if (auto o = oem->Encode(u)) t.AnsiToOem[b] = *o;
      if (auto up =
              ansi->Encode(static_cast<char32_t>(towupper_l(static_cast<wint_t>(u), unicode))))
        t.Upper[b] = *up;
      if (auto lo =
              ansi->Encode(static_cast<char32_t>(towlower_l(static_cast<wint_t>(u), unicode))))
        t.Lower[b] = *lo;
    }
    if (oem->toUnicode[b]) {
      const char32_t u = *oem->toUnicode[b];
      if (auto a = ansi->Encode(u)) t.OemToAnsi[b] = *a;
      if (auto up = oem->Encode(static_cast<char32_t>(towupper_l(static_cast<wint_t>(u), unicode))))
        t.OemUpper[b] = *up;
      if (auto lo = oem->Encode(static_cast<char32_t>(towlower_l(static_cast<wint_t>(u), unicode))))
        t.OemLower[b] = *lo;
    }
  }
  freelocale(unicode);
  return t;
}

}  // namespace

// ---- process ----

void InitProcess() {
  // A closed pipe or a file size limit must surface as a failed write, not end the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A closed standard descriptor would be the next file opened: the DBF would take standard
  // output's place and receive the console lines. The null device holds each place instead.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

RelativeNameBase HostRelativeNameBase() { return RelativeNameBase::WorkingDirectory; }

std::string WorkingDirectory() {
  std::string path(256, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  return path;
}

std::vector<std::string_view> HostHelpLines() {
  return {
      "relative names are taken against the working directory",
      "console lines are UTF-8 when the locale's character set is, else in the OEM code page",
      "a closed standard input, output or error is the null device",
  };
}

std::string_view ProgramName() { return "velkorin"; }

void ShowUsage(std::string_view banner, std::string_view text) {
  std::string all;
  all.append(banner).append("\n").append(text).append("\n");
  WriteStderrLine(std::string_view(all).substr(0, all.size() - 1));
}

void WriteStderrLine(std::string_view line) noexcept {
  std::string all(line);
  all.push_back('\n');
  const char* p = all.data();
  size_t left = all.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

uint32_t GetTickCount() {
  // Read once per input line: the coarse clock is cheaper and fine for half-second progress.
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

Date LocalDate() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// ---- memory ----

// The large page Linux maps on x86-64 when asked (a transparent huge page).
constexpr size_t kLargePageSize = 2 * 1024 * 1024;

void LargeBufferDeleter::operator()(char* buffer) const noexcept { std::free(buffer); }

LargeBuffer AllocateLargeBuffer(size_t size) {
  // Only a buffer that fills a large page takes them: a smaller one would hold memory it never
  // uses (a run's peak memory is bounded).
  if (size < kLargePageSize) {
    void* plain = std::malloc(size);
    if (plain == nullptr && size != 0) throw std::bad_alloc();
    return LargeBuffer(static_cast<char*>(plain));
  }
  const size_t rounded = (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
  void* aligned = std::aligned_alloc(kLargePageSize, rounded);
  if (aligned == nullptr) throw std::bad_alloc();
  // Only advice: where large pages are off, the buffer works in small ones.
  ::madvise(aligned, rounded, MADV_HUGEPAGE);
  return LargeBuffer(static_cast<char*>(aligned));
}

// ---- code pages ----

// The pair SelectCodePages chose, or nullptr for the configured one.
static const CodePageTables* selectedCodePages = nullptr;

const CodePageTables& CodePages() {
  if (selectedCodePages) return *selectedCodePages;
  static const CodePageTables tables = [] {
    const char* configured = std::getenv(kCodePagesVariable);
    return BuildTables(configured ? configured : kDefaultCodePages);
  }();
  return tables;
}

void SelectCodePages(const std::string& setting) {
  // Each pair is built once and kept where it is: a fuzz target changes pairs with every input,
  // and a table once handed out never changes.
  static std::map<std::string, CodePageTables> built;
  auto pair = built.find(setting);
  if (pair == built.end()) pair = built.emplace(setting, BuildTables(setting)).first;
  selectedCodePages = &pair->second;
}

// ---- file system ----

PathFlavour HostPathFlavour() { return PathFlavour::Posix; }

bool FileExists(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  if (!S_ISLNK(st.st_mode)) return false;
  // A link to a directory is a directory, as on Windows; any other link, a dangling one
  // included, is a file to be replaced (the link, never its target).
  return stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A device node is never removed: run as root, unlink would take /dev/null away.
static bool IsDevice(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool DeleteFile(const std::string& path) {
  if (IsDevice(path)) return false;
  // A file the user may not write stays, as Windows keeps a read-only file; a link has no
  // rights of its own and goes as a link.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
      faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return false;
  return ::unlink(path.c_str()) == 0;
}

bool ShellDelete(const std::string& path, bool /*silent*/, bool /*recycle*/) {
  if (IsDevice(path)) return false;
  // There is no recycle bin and no confirmation dialog here: the removal is final and quiet.
  // remove_all does not follow a symbolic link; it removes the link itself.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !ec;
}

// ---- input ----

InputFile::InputFile(const std::string& name) : handle_(STDIN_FILENO), owned_(false) {
  if (name.empty()) return;
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowIoError(errno, name);
  handle_ = fd;
  owned_ = true;
}

InputFile::~InputFile() {
  if (owned_) ::close(static_cast<int>(handle_));
}

size_t InputFile::Read(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EPIPE) return 0;  // the writing end went away: the end of the input
    ThrowIoError(errno, std::string());
  }
}

void InputFile::Close() {
  if (!owned_) return;
  owned_ = false;
  if (::close(static_cast<int>(handle_)) != 0 && errno != EINTR) ThrowIoError(errno, std::string());
}

// ---- output ----

namespace {

// open() retried while a signal interrupts it.
int OpenRetrying(const std::string& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the write lock on the whole file, or raises kSharingViolation when another process
// holds a lock on it. A file system without locks is written unlocked, as before.
void LockWholeFile(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int rc;
  do {
    rc = ::fcntl(fd, F_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return;
  const int err = errno;
  if (err == EAGAIN || err == EACCES) {
    ::close(fd);
    throw EInOutError(ioerror::kSharingViolation);
  }
}

}  // namespace

OutputFile::OutputFile(const std::string& name, OutputMode mode) : name_(name), handle_(-1) {
  int fd;
  if (mode == OutputMode::Existing) {
    fd = OpenRetrying(name, O_RDWR | O_CLOEXEC);
  } else {
    // Opened without truncating: the old file is emptied only once this run holds the lock.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    fd = OpenRetrying(name, flags);
    if (fd < 0 && errno == ELOOP) {
      // A symbolic link: one to a folder is a folder; any other goes as a link.
      struct stat target;
      if (::stat(name.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) ThrowIoError(EISDIR, name);
      if (::unlink(name.c_str()) != 0) ThrowIoError(errno, name);
      fd = OpenRetrying(name, flags);
    }
  }
  if (fd < 0) ThrowIoError(errno, name);
  struct stat held;
  if (::fstat(fd, &held) != 0) {
    const int err = errno;
    ::close(fd);
    ThrowIoError(err, name);
  }
  // A device (/dev/null, /dev/full) is neither locked nor cut, as O_TRUNC leaves it.
  if (S_ISREG(held.st_mode)) {
    LockWholeFile(fd);
    if (mode == OutputMode::Create && held.st_size > 0) {
      int rc;
      do {
        rc = ::ftruncate(fd, 0);
      } while (rc != 0 && errno == EINTR);
      if (rc != 0) {
        const int err = errno;
        ::close(fd);
        ThrowIoError(err, name);
      }
    }
  }
  handle_ = fd;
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
    ssize_t n = ::write(static_cast<int>(handle_), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EWriteError(n < 0 && (errno == EFBIG || errno == ENOSPC || errno == EDQUOT));
    p += n;
    size -= static_cast<size_t>(n);
    position_ += n;
  }
}

size_t OutputFile::Read(void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(static_cast<int>(handle_), p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowIoError(errno, std::string());
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  position_ += static_cast<int64_t>(got);
  return got;
}

int64_t OutputFile::Size() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) ThrowIoError(errno, std::string());
  return static_cast<int64_t>(st.st_size);
}

void OutputFile::Seek(int64_t position) {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET) < 0)
    throw EWriteError();
  position_ = position;
}

void OutputFile::Truncate(int64_t position) {
  Seek(position);
  int rc;
  do {
    rc = ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(position));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) throw EWriteError();
}

void OutputFile::Close() {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  // The descriptor is gone whatever close() answers, so it is never retried. EINTR leaves the
  // writes where they were; any other error may have lost them (a full disk or quota on a
  // network file system is told only here).
  if (::close(fd) != 0 && errno != EINTR) throw EWriteError(errno == ENOSPC || errno == EDQUOT);
}

void OutputFile::Discard() {
  // Only the regular file this program made goes: the name might lead to a device, or to
  // another file by now.
  struct stat held, named;
  const bool ours = handle_ >= 0 && ::fstat(static_cast<int>(handle_), &held) == 0 &&
                    S_ISREG(held.st_mode) && ::lstat(name_.c_str(), &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  Close();
  if (ours) ::unlink(name_.c_str());
}

std::unique_ptr<velkorin::OutputFile> OpenOutputFile(const std::string& name) {
  return std::make_unique<OutputFile>(name);
}

std::unique_ptr<velkorin::OutputFile> OpenExistingOutputFile(const std::string& name) {
  return std::make_unique<OutputFile>(name, OutputMode::Existing);
}

// ---- console ----

bool ConsoleWantsUtf8() {
  // As setlocale(LC_CTYPE, "") would choose it, without changing the program's own locale.
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}

std::string_view ConsoleLineEnd() { return "\n"; }

bool StdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

void WriteStdout(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowIoError(errno, std::string());
    if (n == 0) ThrowIoError(EIO, std::string());
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace velkorin::platform
