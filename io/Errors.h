// Error kinds (header only, so that the host services can raise them). Every failure is raised as one of these and caught once, at the top of the run,
// where its kind name and message make the single error line.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace velkorin {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Exception("Exception", std::move(message)) {}
  // The message text, then a text as the system gave it (an argument, a variable's value),
  // which the console shows as it is.
  Exception(std::string text, std::string_view systemText)
      : Exception("Exception", text + std::string(systemText)) {
    systemFrom_ = text.size();
  }

  const char* KindName() const noexcept { return kind_; }
  const std::string& Message() const noexcept { return message_; }
  // Where the message's system text starts (its size when it has none): the text before it is
  // the program's own, in the ANSI code page.
  size_t SystemFrom() const noexcept { return systemFrom_ < message_.size() ? systemFrom_ : message_.size(); }
  const char* what() const noexcept override { return message_.c_str(); }

 protected:
  Exception(const char* kind, std::string message) : kind_(kind), message_(std::move(message)) {}

 private:
  const char* kind_;
  std::string message_;
  size_t systemFrom_ = std::string::npos;
};

// Text line input and console output; the message follows the operating system's error code.
class EInOutError : public Exception {
 public:
  explicit EInOutError(int code) : Exception("EInOutError", MessageFor(code)), code_(code) {}
  // A host error without a text of its own: the message is given (e.g. "I/O error 22").
  EInOutError(int code, std::string message)
      : Exception("EInOutError", std::move(message)), code_(code) {}
  int Code() const noexcept { return code_; }
  // "File not found" for 2, ..., "I/O error N" for a code without a text of its own.
  static std::string MessageFor(int code);

 private:
  int code_;
};

// The I/O error codes the messages are keyed by (the codes of the original platform).
namespace ioerror {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kInvalidNumericInput = 106;
}  // namespace ioerror

class EWriteError : public Exception {
 public:
  // fileFull: the file cannot grow (no space left, or a size limit or quota reached).
  explicit EWriteError(bool fileFull = false)
      : Exception("EWriteError", "Stream write error"), fileFull_(fileFull) {}
  bool FileFull() const noexcept { return fileFull_; }

 private:
  bool fileFull_;
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("EOutOfMemory", "Out of memory") {}
};

class EConvertError : public Exception {
 public:
  explicit EConvertError(std::string message) : Exception("EConvertError", std::move(message)) {}
};

class EListError : public Exception {
 public:
  // "List index out of bounds (%d)" with the offending index.
  explicit EListError(long long index)
      : Exception("EListError", "List index out of bounds (" + std::to_string(index) + ")") {}
};

inline std::string EInOutError::MessageFor(int code) {
  switch (code) {
    case ioerror::kFileNotFound: return "File not found";
    case ioerror::kPathNotFound: return "Invalid filename";
    case ioerror::kTooManyOpenFiles: return "Too many open files";
    case ioerror::kAccessDenied: return "File access denied";
    case ioerror::kReadBeyondEnd: return "Read beyond end of file";
    case ioerror::kDiskFull: return "Disk full";
    case ioerror::kInvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
  }
}

}  // namespace velkorin
