// Local settings: defaults, drive checks against the record roots, the
// LocalCfg round trip, the two pages' rules and the sheet.
#include <sys/stat.h>

#include <QTabWidget>

#include "CSystemCfgSheet.h"
#include "ClientFixture.h"
#include "LangPack.h"
#include "LocalConfig.h"
#include "LocalConfigPages.h"
#include "RecordRoots.h"

namespace vimra {
namespace {

using test::ClientDbTest;

class LocalConfigTest : public ClientDbTest {
 protected:
  // Maps the letters to folders under a temporary disk folder; a letter in
  // `gone` is mapped to a folder that does not exist.
  void MapRoots(const std::string& present, const std::string& gone) {
    // Each call builds the whole section from scratch, so the roots written describe only this
    // call's letters and none carried over from an earlier case.
    std::string section = "[RECORD ROOTS]\n";
    for (char c : present) {
      const std::string dir = disks_.file(std::string(1, c));
      // The return value is not checked: a letter mapped in an earlier case (D in several cases
      // below) already has its folder, and the mapping only needs the folder to exist.
      mkdir(dir.c_str(), 0700);
      section += std::string(1, c) + "=" + dir + "\n";
    }
    // The folder named gone plus the letter is never created, so the letter is listed as a root
    // but its folder is absent.
    for (char c : gone) section += std::string(1, c) + "=" + disks_.file("gone" + std::string(1, c)) + "\n";
    test::WriteFile(home_.file("config.ini"), section);
  }
  // Clearing FirstRun makes the load read the stored RecDrive and PicPath instead of choosing
  // defaults; the update must report 1 or the case stops.
  void Store(const std::string& recDrive, const std::string& picPath) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [LocalCfg] SET [FirstRun] = 0, [RecDrive] = ?, [PicPath] = ?",
                          {recDrive, picPath}),
              1);
  }
  test::TempDir disks_;
};

TEST_F(LocalConfigTest, FirstRunUsesDefaultsOnTheDefaultDisk) {
  // No mapping: the program folder is C.
  LocalConfig cfg = LoadLocalConfig(nullptr);
  LocalConfig expected;
  // Every field except the two disk-dependent ones must equal a default-constructed LocalConfig.
  expected.RecDrive = "C";
  expected.PicPath = "C:\\Snapshot\\";
  EXPECT_EQ(cfg, expected);
  EXPECT_EQ(cfg.RecPacket, 30);
  EXPECT_EQ(cfg.ReconnectCount, -1);
  // Three disks: the second is the default; stored values are ignored while
  // FirstRun holds.
  MapRoots("DEF", "");
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [LocalCfg] SET [RecPacket] = 60, [RecDrive] = 'F'"), 1);
  cfg = LoadLocalConfig(nullptr);
  EXPECT_EQ(cfg.RecDrive, "E");
  EXPECT_EQ(cfg.PicPath, "E:\\Snapshot\\");
  EXPECT_EQ(cfg.RecPacket, 30);
}

TEST_F(LocalConfigTest, StoredDisksAreCheckedAgainstThePresentRoots) {
  // Each case maps its present and gone letters, stores recDrive and picPath, and gives the drive
  // string and picture path the load must return.
  struct Case {
    const char* present;
    const char* gone;
    const char* recDrive;
    const char* picPath;
    const char* wantDrive;
    const char* wantPic;
  } cases[] = {
      {"D", "", "D", "D:\\Shots\\", "D", "D:\\Shots\\"},          // one root
      {"DEG", "", "GD", "G:\\Shots\\", "GD", "G:\\Shots\\"},      // three roots, order kept
      {"DE", "F", "DF", "F:\\Shots\\", "D", "E:\\Shots\\"},       // a stored root gone
      {"DE", "F", "F", "F:\\Snapshot\\", "E", "E:\\Snapshot\\"},  // the only stored root gone
      {"DE", "", "d", "/srv/pictures/", "D", "/srv/pictures/"},   // a folder path stays
      {"", "DE", "D", "D:\\Shots\\", "", ""},                     // nothing present at all
  };
  // For example, with roots D and E present and F gone, a stored "DF" keeps only D, and
  // "F:\Shots\" moves to E, the default second root. A lowercase "d" comes back as "D", a picture
  // folder path without a drive letter stays, and with no present root both come back empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.present) + " / " + c.recDrive);
    MapRoots(c.present, c.gone);
    Store(c.recDrive, c.picPath);
    const LocalConfig cfg = LoadLocalConfig(nullptr);
    EXPECT_EQ(cfg.RecDrive, c.wantDrive);
    EXPECT_EQ(cfg.PicPath, c.wantPic);
  }
}

TEST_F(LocalConfigTest, SaveAndLoadRoundTrip) {
  MapRoots("DE", "");
  LocalConfig cfg;
  cfg.RecPacket = 10;
  cfg.RecProc_Full = 1;
  cfg.DelPro = 3;
  cfg.RecSaveOfDay = 7;
  cfg.AlarmRecSaveOfDay = 9;
  cfg.VolumeSize = 50;
  cfg.DriveReserved = 4;
  cfg.RecDrive = "ED";
  cfg.PicPath = "D:\\Pictures\\";
  cfg.ReconnectCount = 10;
  cfg.AlarmLogReserved = 60;
  cfg.OpLogReserved = 90;
  cfg.AutoRun = 1;
  cfg.LockTime = 5;
  cfg.StartWarden = 1;
  cfg.WindowCount = 16;  // kept in memory only
  // nullptr is passed as the message function; 1 reports a successful save.
  ASSERT_EQ(SaveLocalConfig(cfg, nullptr), 1);
  LocalConfig back = LoadLocalConfig(nullptr);
  // WindowCount is not stored, so it comes back 0; setting it to 16 again lets the whole struct be
  // compared.
  EXPECT_EQ(back.WindowCount, 0);
  back.WindowCount = 16;
  EXPECT_EQ(back, cfg);
}

TEST_F(LocalConfigTest, ATableThatCannotBeReadShowsTheDatabaseMessage) {
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "DROP TABLE [LocalCfg]"), 1);
  // Both the load and the save fail on the missing table, and each passes text 235 to ShowText, so
  // two identical messages are collected.
  EXPECT_EQ(LoadLocalConfig(ShowText), DefaultLocalConfig());
  EXPECT_EQ(SaveLocalConfig(LocalConfig(), ShowText), 0);
  EXPECT_EQ(messages_, std::vector<std::string>(2, lang::GetLangString(235)));
}

TEST_F(LocalConfigTest, SoftwarePageShowsAndStoresItsLists) {
  struct Case {
    int reconnect;
    int shownIndex;
    int choose;  // -1: store as shown
    int stored;
  } cases[] = {{-1, 0, -1, -1}, {0, 0, -1, -1}, {0, 0, 1, 0}, {10, 3, -1, 10}, {7, 0, -1, -1}};
  // Reconnect counts map to list indexes: -1 and 0 both show index 0 and store back as -1,
  // choosing index 1 stores 0, 10 shows index 3, and 7, which is not listed, shows index 0 and
  // stores -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reconnect);
    LocalConfig cfg;
    cfg.ReconnectCount = c.reconnect;
    SoftwarePage page = ShowSoftwarePage(cfg);
    EXPECT_EQ(page.reconnect, c.shownIndex);
    if (c.choose >= 0) page.reconnect = c.choose;
    StoreSoftwarePage(page, &cfg);
    EXPECT_EQ(cfg.ReconnectCount, c.stored);
  }
  LocalConfig cfg;
  cfg.AlarmLogReserved = 0;
  cfg.OpLogReserved = 45;  // not in the list: nothing selected, kept
  cfg.LockTime = 30;
  // AlarmLogReserved 0 shows index 0 and LockTime 30 shows index 3; choosing alarm index 10 stores
  // 360 days.
  SoftwarePage page = ShowSoftwarePage(cfg);
  EXPECT_EQ(page.alarmDays, 0);
  EXPECT_EQ(page.opLogDays, -1);
  EXPECT_EQ(page.lockTime, 3);
  page.alarmDays = 10;
  StoreSoftwarePage(page, &cfg);
  EXPECT_EQ(cfg.AlarmLogReserved, 360);
  EXPECT_EQ(cfg.OpLogReserved, 45);
}

TEST_F(LocalConfigTest, RecordPageRadiosShowTheirControls) {
  LocalConfig cfg = LoadLocalConfig(nullptr);
  cfg.RecProc_Full = 1;
  // RecProc_Full 1 shows the stop radio, which hides the delete-by choice and the limit.
  RecordPage p = ShowRecordPage(cfg);
  EXPECT_EQ(p.whenFull, WhenFull::kStop);
  EXPECT_FALSE(p.deleteByShown);
  EXPECT_FALSE(p.limitShown);
  ClickDeleteOldest(&p);  // neither by-day nor by-file chosen yet
  EXPECT_TRUE(p.deleteByShown);
  EXPECT_FALSE(p.limitShown);
  ClickDeleteByFile(&p);
  EXPECT_TRUE(p.limitShown);
  ClickDeleteByDay(&p);
  EXPECT_FALSE(p.limitShown);
  ClickStopWhenFull(&p);
  EXPECT_FALSE(p.deleteByShown);

  // RecProc_Full 2 is the delete-oldest radio; DelPro 3 selects by day, which hides the limit, and
  // DelPro 4 selects by file, which shows it.
  cfg.RecProc_Full = 2;
  cfg.DelPro = 3;
  p = ShowRecordPage(cfg);
  EXPECT_EQ(p.deleteBy, DeleteBy::kDay);
  EXPECT_TRUE(p.deleteByShown);
  EXPECT_FALSE(p.limitShown);
  cfg.DelPro = 4;
  p = ShowRecordPage(cfg);
  EXPECT_EQ(p.deleteBy, DeleteBy::kFile);
  EXPECT_TRUE(p.limitShown);
}

TEST_F(LocalConfigTest, RecordPageRefusesOutOfRangeAndNoDisk) {
  MapRoots("DE", "");
  LocalConfig cfg = LoadLocalConfig(nullptr);
  cfg.RecProc_Full = 2;
  cfg.DelPro = 4;
  cfg.VolumeSize = 20;
  const RecordPage shown = ShowRecordPage(cfg);
  // Roots D and E give two disks; only E, the default drive, starts checked.
  ASSERT_EQ(shown.disks.size(), 2u);
  EXPECT_FALSE(shown.disks[0].checked);
  EXPECT_TRUE(shown.disks[1].checked);  // E, the default

  struct Case {
    const char* normal;
    const char* alarm;
    const char* reserved;
    bool anyDisk;
    std::string refusal;
  } cases[] = {
      {"700", "0", "1", true, "Please enter an integer between 0 and 600."},
      {"0", "-1", "1", true, "Please enter an integer between 0 and 600."},
      {"0", "0", "11", true, "Please enter an integer between 1 and 10."},
      {"0", "0", "0", true, "Please enter an integer between 1 and 10."},
      {"x", "0", "1", true, "Please enter an integer."},
      {"600", "600", "10", false, lang::GetLangString(203)},
  };
  // Day counts must lie in 0 to 600 and the reserved space in 1 to 10; text that is not an
  // integer, or no checked disk even with valid numbers, is refused too, and a refused store
  // leaves out exactly equal to cfg.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normal);
    RecordPage p = shown;
    p.normalDays = c.normal;
    p.alarmDays = c.alarm;
    p.reservedGb = c.reserved;
    // Only the case with anyDisk false unchecks everything; the others keep E checked.
    for (auto& d : p.disks) d.checked = c.anyDisk && d.checked;
    LocalConfig out = cfg;
    const auto refusal = StoreRecordPage(p, &out);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, c.refusal);
    EXPECT_EQ(out, cfg);
  }

  RecordPage p = shown;
  p.disks[0].checked = true;
  // The blanks around 600 are accepted, and recordMinutes index 0 is stored as RecPacket 5.
  p.normalDays = " 600 ";
  p.recordMinutes = 0;
  p.volumeLimit = 3;
  ClickStopWhenFull(&p);
  LocalConfig out = cfg;
  EXPECT_FALSE(StoreRecordPage(p, &out));
  // Both checked disks are stored in disk order, D before E.
  EXPECT_EQ(out.RecDrive, "DE");
  EXPECT_EQ(out.RecSaveOfDay, 600);
  EXPECT_EQ(out.RecPacket, 5);
  EXPECT_EQ(out.RecProc_Full, 1);
  EXPECT_EQ(out.DelPro, 4);  // kept with the stop radio
  // Under the stop radio, volumeLimit is not stored: VolumeSize keeps 20.
  EXPECT_EQ(out.VolumeSize, 20);
  ClickDeleteOldest(&p);
  ClickDeleteByDay(&p);
  EXPECT_FALSE(StoreRecordPage(p, &out));
  EXPECT_EQ(out.RecProc_Full, 2);
  EXPECT_EQ(out.DelPro, 3);
  // After switching to delete-oldest by day, the same page stores RecProc_Full 2, DelPro 3 and a
  // volume size of 50.
  EXPECT_EQ(out.VolumeSize, 50);
}

TEST_F(LocalConfigTest, SheetKeepsItsCopyUntilOkAndStaysOpenOnARefusal) {
  MapRoots("DE", "");
  // Every root reports 500 GiB in total and 123 << 29 bytes free, that is 61.5 GiB, which FormatGb
  // shows as "61.50".
  vimra::SetRootSpaceReaderForTest([](const std::string&, RootSpace* s) {
    s->total = 500ull << 30;
    s->freeToUser = 123ull << 29;
    return true;
  });
  LocalConfig cfg = LoadLocalConfig(nullptr);
  cfg.ReconnectCount = 0;
  CSystemCfgSheet sheet(lang::GetLangString(136), nullptr);
  sheet.SetConfig(cfg);
  sheet.show();
  test::SaveScreenshot(&sheet, "local_settings_software");
  sheet.ShowPage(1);
  const QImage recording = test::SaveScreenshot(&sheet, "local_settings_recording");
  EXPECT_FALSE(recording.isNull());

  // Every disk unchecked: text 203 and the sheet stays open.
  RecordPage page = sheet.RecordPageWidget()->Collect();
  EXPECT_EQ(FormatGb(page.disks[0].freeGb), "61.50");
  for (auto& d : page.disks) d.checked = false;
  sheet.RecordPageWidget()->Show(page);
  // With no disk checked, the accept shows text 203, leaves the result at 0 and keeps the sheet's
  // copy unchanged.
  sheet.accept();
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(203)});
  EXPECT_EQ(sheet.result(), 0);
  EXPECT_EQ(sheet.Config(), cfg);

  page.disks[0].checked = true;
  sheet.RecordPageWidget()->Show(page);
  // Checking D alone lets the accept go through, and the sheet's copy takes the page's values.
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(sheet.Config().RecDrive, "D");
  EXPECT_EQ(sheet.Config().ReconnectCount, -1);  // the stored 0 showed as the first item
  // nullptr is handed back to the setter so the fixed disk sizes end with this test.
  vimra::SetRootSpaceReaderForTest(nullptr);
}

}  // namespace
}  // namespace vimra
