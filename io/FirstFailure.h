// Steps that must each be tried even when an earlier one failed (closing files, putting them
// back), the first failure kept to be raised once every step has run.
#pragma once

#include <exception>

namespace velkorin {

class TFirstFailure {
 public:
  // Runs action; true when it returned, false when it threw. The first exception any attempt
  // threw is kept; later ones are dropped.
  template <class Action>
  bool Attempt(Action&& action) {
    try {
      action();
      return true;
    } catch (...) {
      if (!first_) first_ = std::current_exception();
      return false;
    }
  }
  // Whether an attempt has failed.
  bool Failed() const { return static_cast<bool>(first_); }
  // Raises the first failure kept; nothing when every attempt succeeded.
  void Rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};

}  // namespace velkorin
