// A file being written, as the DBF writer sees it: the host's file in a run, a file that fails
// on request in the tests. Header only: the host services implement it without a library of
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velkorin {

// Every failure is an EWriteError (io/Errors.h) unless a member says otherwise.
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Writes all bytes at the current position or raises EWriteError (FileFull() when the file
  // cannot grow); bytes that did reach the file stay there and the position moves past them.
  virtual void Write(const void* data, size_t size) = 0;
  // Where the next write goes.
  virtual int64_t Position() const = 0;
  // Reads up to size bytes at the current position and moves past them; answers how many, fewer
  // only at the end of the file. Raises EInOutError when the file cannot be read.
  virtual size_t Read(void* data, size_t size) = 0;
  // The file's length in bytes; raises EInOutError when it cannot be told.
  virtual int64_t Size() const = 0;
  // Moves to position; raises EWriteError when the file cannot be positioned.
  virtual void Seek(int64_t position) = 0;
  // Cuts the file at position (and moves there); raises EWriteError when it cannot.
  virtual void Truncate(int64_t position) = 0;
  // Closes the file; closing twice does nothing. A failed close raises EWriteError: bytes
  // written before it may not have reached the disk, which is what a failed write means.
  virtual void Close() = 0;
  // Closes the file and removes it, for a file that holds nothing worth keeping. Only a
  // regular file that still stands under its name goes (a device such as /dev/full stays).
  // Raises as Close() does; a removal that fails leaves the file and raises nothing.
  virtual void Discard() = 0;
};

// Opens the named file for writing, locked against other writers, creating it or keeping what
// it holds as the opener's own contract says; raises EInOutError when it cannot, with the code
// ioerror::kSharingViolation when another writer holds the file.
using OutputOpener = std::function<std::unique_ptr<OutputFile>(const std::string& name)>;

}  // namespace velkorin
