// The skin lookup, the pictures the client ships, and the small windows.
#include <sys/stat.h>

#include <QLabel>
#include <set>

#include "ClientFixture.h"
#include "LangPack.h"
#include "Skin.h"
#include "SkinArt.h"
#include "SmallWindows.h"

namespace vimra {
namespace {

// Each test gets its own temporary home and a QApplication for the pixmaps and widgets.
class SkinTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  // argc_ and argv_ are declared before app_ so they are built first; QApplication keeps a
  // reference to argc and the argv pointers, which must live as long as it does.
  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[2] = {arg0_, nullptr};
  QApplication app_{argc_, argv_};
};

TEST_F(SkinTest, ItemsAreLookedUpInTheStartUpLanguagesSection) {
  mkdir(home_.file("skin").c_str(), 0700);
  mkdir(home_.file("skin/Icons").c_str(), 0700);
  // Section 0 gives items 62, 63 and 65, and section 2052 overrides only 62. Item 65 is written
  // with a backslash and in capitals, while its file is saved below as Icons/group.png.
  test::WriteFile(home_.file("skin/skin.ini"),
                  "[0]\n62=disk.png\n63=missing.png\n65=icons\\GROUP.PNG\n[2052]\n62=disk_cn.png\n");
  // The fixture draws the pictures itself; the file for item 63 is never written.
  ASSERT_TRUE(DrawSkinPicture(65).save(QString::fromStdString(home_.file("skin/Icons/group.png"))));
  ASSERT_TRUE(DrawSkinPicture(62).save(QString::fromStdString(home_.file("skin/disk.png"))));

  InitSkin(0);
  EXPECT_EQ(SkinSection(), 0);
  EXPECT_EQ(GetSkinFilePath(62), home_.path() + "/skin/disk.png");
  // The size comes from the picture that DrawSkinPicture drew for item 62.
  EXPECT_EQ(LoadSkinBitmap(62).size(), QSize(16, 16));
  EXPECT_FALSE(LoadSkinIcon(62).isNull());
  EXPECT_EQ(GetSkinFilePath(64), "");  // no key
  EXPECT_TRUE(LoadSkinBitmap(64).isNull());
  // A key whose file is missing still yields a path, but loading it fails; an absent key yields
  // neither.
  EXPECT_NE(GetSkinFilePath(63), "");  // a key whose file is missing
  EXPECT_TRUE(LoadSkinBitmap(63).isNull());
  // A skin written on Windows: backslashes, names in another case.
  EXPECT_EQ(GetSkinFilePath(65), home_.path() + "/skin/Icons/group.png");
  EXPECT_FALSE(LoadSkinBitmap(65).isNull());

  InitSkin(2052);
  EXPECT_EQ(GetSkinFilePath(62), home_.path() + "/skin/disk_cn.png");
  // Lookup does not fall back to section 0: with the section missing, even item 62 has no path.
  InitSkin(1033);  // no such section
  EXPECT_EQ(GetSkinFilePath(62), "");
}

TEST_F(SkinTest, TheShippedSkinHasEveryItemTheWindowsAskFor) {
  // Login 0-9, PTZ buttons 10-13 and 17-43, map icons 14-16, player bar
  // 44-49, toolbar band 51, user manager 54, list, tree and page icons
  // 56-72 and 74-77, toolbar buttons 78-94, the window icon 96.
  std::set<int> wanted;
  // These loops give 50 + 2 + 17 + 21 + 1 = 91 items; the check at the end requires the shipped
  // table to list exactly that many.
  for (int i = 0; i <= 49; ++i) wanted.insert(i);
  for (int i : {51, 54}) wanted.insert(i);
  for (int i = 56; i <= 72; ++i) wanted.insert(i);
  for (int i = 74; i <= 94; ++i) wanted.insert(i);
  wanted.insert(96);

  // VIMRA_HOME points at the program folder, so the skin shipped with the client is read instead
  // of a temporary one.
  test::ScopedEnv shipped("VIMRA_HOME", VIMRA_PROGRAM_DIR);
  for (int section : {0, 1033, 2052}) {
    InitSkin(section);
    for (int item : wanted) {
      SCOPED_TRACE(std::to_string(section) + ":" + std::to_string(item));
      const QPixmap picture = LoadSkinBitmap(item);
      ASSERT_FALSE(picture.isNull());
      const auto& all = SkinPictures();
      // Each loaded picture must have an entry in SkinPictures, and its size must be the width and
      // height that entry gives.
      auto it = std::find_if(all.begin(), all.end(), [item](const SkinPicture& p) { return p.item == item; });
      ASSERT_NE(it, all.end());
      EXPECT_EQ(picture.size(), QSize(it->width, it->height));
    }
  }
  EXPECT_EQ(SkinPictures().size(), wanted.size());
  // The window icon file must load with at least one size.
  EXPECT_FALSE(QIcon(QString(VIMRA_PROGRAM_DIR) + "/Soft.ico").availableSizes().isEmpty());
}

TEST_F(SkinTest, AboutBoxShowsTheVersionLine) {
  // Each word gives two parts from its high and low 16 bits: 0x00010000 is 1 and 0, 0x00000014 is
  // 0 and 20, hence 1.0.0.20.
  EXPECT_EQ(FormatVersionLine(0x00010000, 0x00000014), "Version 1.0.0.20");
  EXPECT_EQ(FormatVersionLine(0x00020003, 0x00040005), "Version 2.3.4.5");
  CAboutDlg about;
  EXPECT_EQ(about.VersionLine(), ProgramVersionLine());
  // The label is found by its object name, so renaming it breaks this lookup.
  auto* line = about.findChild<QLabel*>("version");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text().toStdString(), ProgramVersionLine());
  about.show();
  test::SaveScreenshot(&about, "about");
}

TEST_F(SkinTest, WebPagePaneBlanksAfter31HiddenSecondsAndComesBack) {
  ExplorerState s;
  // ShowUrl returns whether anything happens; while hidden it neither loads nor starts the timer.
  EXPECT_FALSE(s.ShowUrl(false, "http://a"));  // hidden: nothing happens
  EXPECT_FALSE(s.timerRunning);
  EXPECT_TRUE(s.ShowUrl(true, "http://10.0.0.5:80/Pages/system.html"));
  EXPECT_TRUE(s.timerRunning);
  EXPECT_EQ(s.hiddenSeconds, 0u);
  EXPECT_FALSE(s.Tick(false));
  // A tick while shown resets the hidden count, so thirty more hidden ticks return false and only
  // the next one returns true and stops the timer.
  EXPECT_FALSE(s.Tick(true));  // shown again: the count starts over
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(s.Tick(false));
  EXPECT_TRUE(s.Tick(false));  // the 31st hidden second
  EXPECT_FALSE(s.timerRunning);
  // Showing again restarts the timer and stores the new address.
  EXPECT_TRUE(s.ShowUrl(true, "http://b"));
  EXPECT_TRUE(s.timerRunning);
  EXPECT_EQ(s.currentUrl, "http://b");

  std::vector<std::string> opened;
  CExplorerWnd pane;
  pane.SetOpener([&opened](const std::string& url) { opened.push_back(url); });
  // Given before the pane is shown, this URL never reaches the opener, as the check on opened
  // below shows.
  pane.ShowUrl("http://hidden");
  pane.resize(400, 120);
  pane.show();
  // Until a device is chosen the pane says how to choose one.
  auto* hint = pane.findChild<QLabel*>("hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text().toStdString(), lang::GetLangString(1712));
  test::SaveScreenshot(&pane, "web_page_pane_empty");
  pane.ShowUrl("http://10.0.0.5:80/Pages/system.html");
  EXPECT_FALSE(hint->isVisible());
  EXPECT_EQ(opened, std::vector<std::string>{"http://10.0.0.5:80/Pages/system.html"});
  test::SaveScreenshot(&pane, "web_page_pane");
  auto* address = pane.findChild<QLabel*>("address");
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(address->text().contains("system.html"));
  pane.hide();
  // Thirty-one timer calls while hidden blank the address, and showing the pane again brings the
  // hint back.
  for (int i = 0; i < 31; ++i) pane.OnTimer();
  EXPECT_TRUE(address->text().isEmpty());
  pane.show();
  EXPECT_TRUE(hint->isVisible());
}

TEST_F(SkinTest, ColourLabelDrawsItsTextInItsColour) {
  QWidget parent;
  parent.resize(120, 30);
  CColorStatic label(&parent);
  label.resize(120, 30);
  label.SetText("Gate");
  label.SetTextColor(QColor(0, 0, 255));
  parent.show();
  const QImage image = test::SaveScreenshot(&parent, "colour_label");
  int blue = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // A pixel counts only if blue is high and red and green both low, so greys and other colours
      // are left out; more than ten such pixels show the text was drawn in the colour set.
      if (c.blue() > 200 && c.red() < 80 && c.green() < 80) ++blue;
    }
  EXPECT_GT(blue, 10);
}

}  // namespace
}  // namespace vimra
