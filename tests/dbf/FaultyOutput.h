// An output file in memory that fails on request, for the DBF writer's failure tests: a write
// that fails at the n-th call (with some bytes through first, or as a full disk), a file that
// cannot grow past a size, a failing cut, a failing close. The same on every host.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "io/Errors.h"
#include "io/OutputFile.h"

namespace velkorin::test {

// What the file holds, kept after the writer let it go.
struct FakeDisk {
  std::string bytes;
  bool exists = false;  // created, and not removed since
  bool closed = false;
  int writes = 0;  // Write calls so far
};

struct FaultPlan {
  std::vector<int> failingWrites;  // Write calls (from 1) that fail
  size_t reaching = 0;             // bytes of a failing write that reach the file before it fails
  bool full = false;               // a failing write says the file cannot grow
  int64_t limit = -1;              // the file cannot grow past this many bytes; -1: no limit
  int failingTruncate = 0;         // this Truncate call (from 1) fails; 0: none
  bool closeFails = false;
};

class FaultyOutput final : public OutputFile {
 public:
  FaultyOutput(std::shared_ptr<FakeDisk> disk, FaultPlan plan)
      : disk_(std::move(disk)), plan_(std::move(plan)) {}

  void Write(const void* data, size_t size) override {
    const int call = ++disk_->writes;
    const bool fails = std::find(plan_.failingWrites.begin(), plan_.failingWrites.end(), call) !=
                       plan_.failingWrites.end();
    size_t through = fails ? std::min(plan_.reaching, size) : size;
    bool full = fails && plan_.full;
    if (plan_.limit >= 0 && position_ + static_cast<int64_t>(through) > plan_.limit) {
      through = static_cast<size_t>(std::max<int64_t>(plan_.limit - position_, 0));
      full = true;
    }
    Put(data, through);
    if (fails || through < size) throw EWriteError(full);
  }
  int64_t Position() const override { return position_; }
  size_t Read(void* data, size_t size) override {
    const size_t at = std::min(static_cast<size_t>(position_), disk_->bytes.size());
    const size_t got = std::min(size, disk_->bytes.size() - at);
    if (got > 0) std::memcpy(data, disk_->bytes.data() + at, got);
    position_ += static_cast<int64_t>(got);
    return got;
  }
  int64_t Size() const override { return static_cast<int64_t>(disk_->bytes.size()); }
  void Seek(int64_t position) override { position_ = position; }
  void Truncate(int64_t position) override {
    if (++truncates_ == plan_.failingTruncate) throw EWriteError();
    disk_->bytes.resize(static_cast<size_t>(position));
    position_ = position;
  }
  void Close() override {
    if (disk_->closed) return;
    disk_->closed = true;
    if (plan_.closeFails) throw EWriteError();
  }
  void Discard() override {
    Close();
    disk_->exists = false;
    disk_->bytes.clear();
  }

 private:
  void Put(const void* data, size_t size) {
    std::string& bytes = disk_->bytes;
    const size_t at = static_cast<size_t>(position_);
    if (bytes.size() < at + size) bytes.resize(at + size);
    if (size > 0) std::memcpy(bytes.data() + at, data, size);
    position_ += static_cast<int64_t>(size);
  }

  std::shared_ptr<FakeDisk> disk_;
  FaultPlan plan_;
  int64_t position_ = 0;
  int truncates_ = 0;
};

// An opener for the writer that creates the file on disk with the plan's faults.
inline OutputOpener FaultyOpener(std::shared_ptr<FakeDisk> disk, FaultPlan plan = {}) {
  return [disk = std::move(disk), plan = std::move(plan)](const std::string&) {
    *disk = FakeDisk{};
    disk->exists = true;
    return std::make_unique<FaultyOutput>(disk, plan);
  };
}

// An opener that finds the file as the disk holds it (for appending), with the plan's faults.
inline OutputOpener KeepingOpener(std::shared_ptr<FakeDisk> disk, FaultPlan plan = {}) {
  return [disk = std::move(disk), plan = std::move(plan)](const std::string&) {
    disk->exists = true;
    disk->closed = false;
    return std::make_unique<FaultyOutput>(disk, plan);
  };
}

}  // namespace velkorin::test
