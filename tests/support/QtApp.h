// A Qt application object for the tests that need one, made afresh for each
// test (the offscreen platform is set by the test main).
#pragma once

#include <gtest/gtest.h>

namespace vimra::test {

template <typename App>
class WithQtApp : public ::testing::Test {
 protected:
  int argc_ = 1;
  char arg0_[16] = "test";
  char* argv_[2] = {arg0_, nullptr};
  App app_{argc_, argv_};
};

}  // namespace vimra::test
