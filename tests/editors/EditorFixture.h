// The editors' tests: a fresh program folder with its databases, the Qt
// application, the message boxes answered by the test, and a schedule and
// trigger store on a frame that records what the store asks of it.
#pragma once

#include <mutex>
#include <vector>

#include "ClientFixture.h"
#include "DeviceFakes.h"
#include "ScheduleStore.h"

namespace vimra::test {

class EditorTest : public ClientDbTest {
 protected:
  FakeMainFrame frame_;
  COV_SentinelApp editorApp_;
  ScheduleStore store_{frame_, editorApp_};
  std::mutex lock_;
  std::vector<int32_t> deleted_;  // ids handed to the frame, in order
};

}  // namespace vimra::test
