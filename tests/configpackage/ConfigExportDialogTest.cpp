// What the user sees of the export and import dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>

#include "CConfigExport.h"
#include "QtApp.h"
#include "TestSupport.h"

using namespace vimra;

namespace {

using ConfigExportDialog = vimra::test::WithQtApp<QApplication>;

// Each id must name an existing box that starts ticked, and the id is streamed into the failure so
// a missing box is named.
TEST_F(ConfigExportDialog, OpensWithEveryBoxTicked) {
  CConfigExport dialog;
  dialog.show();
  for (int id : {1138, 1129, 1135, 1130, 1131, 1133, 1042, 1136, 1047}) {
    ASSERT_NE(dialog.Box(id), nullptr) << id;
    EXPECT_TRUE(dialog.Box(id)->isChecked()) << id;
  }
  EXPECT_FALSE(dialog.Progress()->isVisible());
  // The screenshot folder is created first, since saving into a folder that does not exist fails.
  QDir().mkpath(VIMRA_SCREENSHOT_DIR);
  EXPECT_TRUE(dialog.grab().save(VIMRA_SCREENSHOT_DIR "/config-export.png"));

  // Unticking one box changes only its own field of Selection().
  dialog.Box(1042)->setChecked(false);
  EXPECT_FALSE(dialog.Selection().sound);
  EXPECT_TRUE(dialog.Selection().alarm);
}

}  // namespace
