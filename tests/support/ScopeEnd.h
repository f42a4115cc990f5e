// Runs a step when the scope is left, however it is left: a failed ASSERT
// returns from the case early, and the threads and programs the case
// started must end with it all the same (a joinable thread left behind
// aborts the case, a program left running outlives it).
#pragma once

#include <utility>

namespace vimra::test {

template <typename Step>
class ScopeEnd {
 public:
  explicit ScopeEnd(Step step) : step_(std::move(step)) {}
  ~ScopeEnd() { step_(); }
  ScopeEnd(const ScopeEnd&) = delete;
  ScopeEnd& operator=(const ScopeEnd&) = delete;

 private:
  Step step_;
};

}  // namespace vimra::test
