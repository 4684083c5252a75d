/*
 * Turns an I/O error code or a list index into the finished message text that the exception then
 * carries.
 */
#include "platform/Errors.h"

namespace velkorin {

std::string EInOutError::MessageFor(int code) {
  switch (code) {
    case ioerror::kFileNotFound: return "File not found";
    case ioerror::kPathNotFound: return "Invalid filename";
    case ioerror::kTooManyOpenFiles: return "Too many open files";
    case ioerror::kAccessDenied: return "File access denied";
    case ioerror::kReadBeyondEnd: return "Read beyond end of file";
    case ioerror::kDiskFull: return "Disk full";
    case ioerror::kInvalidNumericInput: return "Invalid numeric input";
    // Any code not listed above keeps its number, ioerror::kSharingViolation included: 32 gives
    // "I/O error 32".
    default: return "I/O error " + std::to_string(code);
  }
}

// The index is signed, so a negative one shows as it was: -1 gives "List index out of bounds
// (-1)".
EListError::EListError(long long index)
    : Exception("EListError", "List index out of bounds (" + std::to_string(index) + ")") {}

}  // namespace velkorin
