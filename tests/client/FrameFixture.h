// A main frame over a fresh system database: no frame timers run, the search
// listener takes a free port, and the skin the client ships lies beside the
// program.
#pragma once

#include <QTreeWidgetItem>
#include <filesystem>
#include <string>
#include <vector>

#include "CMainFrame.h"
#include "ClientFixture.h"
#include "NoTimers.h"

namespace vimra::test {

class FrameDbTest : public ClientDbTest {
 protected:
  void SetUp() override {
    ClientDbTest::SetUp();
    std::filesystem::create_directories(home_.file("skin"));
    for (const auto& e : std::filesystem::directory_iterator(std::string(VIMRA_PROGRAM_DIR) + "/skin"))
      std::filesystem::copy_file(e.path(), home_.file("skin/" + e.path().filename().string()));
  }
  FrameOptions Options() {
    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    return o;
  }
  // The texts of an item's children, in order.
  static std::vector<std::string> Children(const QTreeWidgetItem* item) {
    std::vector<std::string> out;
    for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
    return out;
  }

  NoTimers timers_;
};

}  // namespace vimra::test
