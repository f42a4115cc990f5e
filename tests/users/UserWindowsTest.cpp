// The user and log windows offscreen: what they show and how they behave,
// with timers fired by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <set>

#include "CLockDlg.h"
#include "CLogListCtrl.h"
#include "CLogManage.h"
#include "CLogin.h"
#include "COVBitmapButton.h"
#include "CSetPasswordDlg.h"
#include "CUserManage.h"
#include "Login.h"
#include "LogQuery.h"
#include "OperationLog.h"
#include "QtApp.h"
#include "UserAccounts.h"
#include "UserFixture.h"
#include "UserRight.h"
#include "WindowTimers.h"

namespace vimra {
namespace {

// Timers that tick only when the test fires them.
class ManualTimers : public WindowTimers {
 public:
  // The newest ManualTimers becomes `last`, which is how a test reaches the timers of a window it
  // cannot otherwise see. Every window in these tests gets its timers from the factory set in the
  // fixture, so `last` is the set built by the window made most recently.
  explicit ManualTimers(TickFn tick) : tick_(std::move(tick)) { last = this; }
  ~ManualTimers() override {
    // Clears `last` only when it still points here, so destroying an older set leaves the pointer
    // to a newer one alone.
    if (last == this) last = nullptr;
  }
  // The interval is ignored: a running timer ticks only through Fire. Starting an id that already
  // runs changes nothing, because the set keeps one copy of it.
  void Start(int id, int) override { running_.insert(id); }
  void Stop(int id) override { running_.erase(id); }
  bool IsRunning(int id) const override { return running_.count(id) != 0; }
  // A tick, only while the timer runs, as a real timer would give it.
  bool Fire(int id) {
    // Gives false once the window under test has stopped its own timer, so `while (Fire(id))` runs
    // exactly as many ticks as the window lets through. The blink test counts 11 this way.
    if (!IsRunning(id)) return false;
    tick_(id);
    return true;
  }
  // One pointer shared by every instance, not one per object.
  static inline ManualTimers* last = nullptr;

 private:
  TickFn tick_;
  std::set<int> running_;
};

QImage Shot(QWidget& w, const char* name) {
  // Converting to RGB32 makes every pixel opaque, so pixelColor can be compared with plain QColor
  // values in HasColour. The picture is also saved to the screenshot folder, which is created when
  // missing; the save result is not checked.
  QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(VIMRA_SCREENSHOT_DIR);
  image.save(QDir(VIMRA_SCREENSHOT_DIR).filePath(name));
  return image;
}

bool HasColour(const QImage& image, QRect area, QColor colour) {
  // Clipping first keeps the scan inside the image when the area reaches past its edge. For
  // example, QRect(200, 325, 440, 25) on a 641-pixel-wide shot ends at x 639.
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      // Needs an exact colour match, and stops at the first matching pixel.
      if (image.pixelColor(x, y) == colour) return true;
    }
  }
  return false;
}

QPixmap Button(QColor fill, const char* text) {
  // A flat 82 by 36 button picture with its caption in white, centred.
  QImage image(82, 36, QImage::Format_RGB32);
  image.fill(fill);
  QPainter p(&image);
  p.setPen(Qt::white);
  p.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8(text));
  return QPixmap::fromImage(image);
}

class UserWindows : public test::WithQtApp<QApplication> {
 protected:
  UserWindows() {
    // Set before any window exists, so each dialog the tests build takes ManualTimers, and
    // ManualTimers::last always names them.
    SetWindowTimersFactory([](WindowTimers::TickFn tick) { return std::make_unique<ManualTimers>(std::move(tick)); });
  }
  // Drops the factory installed above, so nothing after this test builds manual timers.
  ~UserWindows() override { SetWindowTimersFactory({}); }

  // The login picture with pure red corners to cut away, and button skins.
  void InstallLoginPictures() {
    QImage bg(640, 420, QImage::Format_RGB32);
    QPainter p(&bg);
    QLinearGradient g(0, 0, 0, 420);
    g.setColorAt(0, QColor(30, 60, 110));
    g.setColorAt(1, QColor(10, 20, 40));
    p.fillRect(bg.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(28);
    p.setFont(f);
    p.drawText(QRect(0, 90, 640, 40), Qt::AlignCenter, QStringLiteral("Vimra"));
    // Row i gets 24 - i red pixels from the left edge at the top, and 24 - i pixels ending at x
    // 639 on row 419 - i. That makes two triangles: (0, 0) and (639, 419) are red, while (639, 0)
    // is not. The shaped-window test checks the mask against exactly these points.
    for (int i = 0; i < 24; ++i) {
      p.fillRect(0, i, 24 - i, 1, QColor(255, 0, 0));
      p.fillRect(640 - 24 + i, 419 - i, 24 - i, 1, QColor(255, 0, 0));
    }
    p.end();
    ASSERT_TRUE(bg.save(QString::fromStdString(GetAppDir() + "Data/login.bmp")));
    QDir().mkpath(QString::fromStdString(GetAppDir() + "skin"));
    const std::string ini = GetAppDir() + "skin/skin.ini";
    // Each entry is saved as a picture in skin/ and recorded in section "0" of skin/skin.ini under
    // its item number. A normal and a pressed picture are made for each of the three buttons.
    const struct {
      int item;
      const char* file;
      QColor fill;
      const char* text;
    } buttons[] = {
        {4, "ok.bmp", QColor(40, 140, 60), "Log In"},    {5, "ok_down.bmp", QColor(20, 90, 40), "Log In"},
        {8, "exit.bmp", QColor(160, 60, 40), "Exit"},    {9, "exit_down.bmp", QColor(110, 40, 20), "Exit"},
        {6, "cancel.bmp", QColor(90, 90, 90), "Cancel"}, {7, "cancel_down.bmp", QColor(60, 60, 60), "Cancel"}};
    for (const auto& b : buttons) {
      ASSERT_TRUE(Button(b.fill, b.text).save(QString::fromStdString(GetAppDir() + "skin/" + b.file)));
      WritePrivateProfileString("0", std::to_string(b.item).c_str(), b.file, ini.c_str());
    }
  }

  // A login with remember me and auto login ticked, as config.ini keeps it.
  void RememberLogin(const std::string& user, const std::string& password) {
    LoginLogic first(kLoginStartup);
    first.user = user;
    first.password = password;
    // Auto login is ticked before Check, so an accepted check leaves the remembered user, password
    // and auto login in config.ini for the next dialog to find.
    first.SetAutoLogin(1);
    ASSERT_EQ(first.Check(), LoginLogic::Outcome::Accepted);
  }

  test::UserDb db_;
};

// ---- login ------------------------------------------------------------------

TEST_F(UserWindows, AutoLoginAtStartUpEndsWithoutInput) {
  db_.AddUser("ann", "pw", kOrdinaryUser, RightExit);
  RememberLogin("ann", "pw");
  // The current login is cleared, so only the remembered settings can fill the dialog.
  db_.LogInAs("", "", kOrdinaryUser);

  CLogin dlg(kLoginStartup);
  // The startup dialog should accept on its own. This timer ends it with -1 after ten seconds, so
  // a dialog left waiting for input fails the test instead of hanging it.
  QTimer::singleShot(10000, &dlg, [&dlg] { dlg.done(-1); });  // failure bound only
  EXPECT_EQ(dlg.Run(), QDialog::Accepted);
  EXPECT_EQ(dlg.Logic().user, "ann");
  EXPECT_EQ(dlg.Logic().password, "pw");
  // No message box was raised during the automatic login.
  EXPECT_TRUE(db_.TakeMessages().empty());
}

TEST_F(UserWindows, AutoLoginNeverInTheOtherModes) {
  db_.AddUser("ann", "pw", kOrdinaryUser, RightExit);
  RememberLogin("ann", "pw");
  db_.LogInAs("ann", "pw", kOrdinaryUser);
  // Both modes must ignore the remembered auto login: the dialog stays open with result 0. Only
  // the exit confirmation leaves the password empty and hides remember me.
  for (int mode : {kLoginSwitchUser, kLoginConfirmExit}) {
    CLogin dlg(mode);
    ASSERT_EQ(dlg.Setup(), 1);
    dlg.show();
    QCoreApplication::processEvents();  // whatever a start-up queues has run
    EXPECT_TRUE(dlg.isVisible()) << mode;
    EXPECT_EQ(dlg.result(), 0) << mode;
    EXPECT_TRUE(dlg.OkButton()->isEnabled()) << mode;
    EXPECT_EQ(dlg.PasswordField()->text().isEmpty(), mode == kLoginConfirmExit) << mode;
    EXPECT_EQ(dlg.RememberMeBox()->isVisible(), mode != kLoginConfirmExit) << mode;
  }
}

TEST_F(UserWindows, FailedAutoLoginBlinksAndGivesTheControlsBack) {
  db_.AddUser("ann", "pw", kOrdinaryUser, RightExit);
  // The user is remembered but the password is not ("remember me" 0), so the automatic attempt
  // fails with "Wrong password".
  db_.Remember("user", "ann");
  db_.Remember("auto login", "1");
  db_.Remember("remember me", "0");
  CLogin dlg(kLoginStartup);
  ASSERT_EQ(dlg.Setup(), 1);
  // OK is disabled while the automatic attempt is pending. After the events run, the failure
  // starts the blink timer and enables the controls again.
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  dlg.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.Logic().message, "Wrong password");
  EXPECT_TRUE(ManualTimers::last->IsRunning(kBlinkTimerId));
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
  EXPECT_TRUE(dlg.CancelButton()->isEnabled());
  EXPECT_TRUE(dlg.AutoLoginBox()->isEnabled());
}

TEST_F(UserWindows, ShapedLoginWindowBlinksItsErrorLine) {
  InstallLoginPictures();
  CLogin dlg(kLoginStartup);
  ASSERT_EQ(dlg.Setup(), 1);
  dlg.show();
  // The window is one pixel larger than the 640 by 420 picture in each direction, and the red
  // corners painted above are left out of its mask.
  EXPECT_EQ(dlg.size(), QSize(641, 421));
  EXPECT_FALSE(dlg.mask().contains(QPoint(0, 0)));
  EXPECT_FALSE(dlg.mask().contains(QPoint(639, 419)));
  EXPECT_TRUE(dlg.mask().contains(QPoint(320, 210)));
  EXPECT_TRUE(dlg.mask().contains(QPoint(639, 0)));

  QTest::keyClicks(dlg.UserField(), "admin");
  QTest::keyClicks(dlg.PasswordField(), "wrong");
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  ASSERT_EQ(dlg.Logic().message, "Wrong password");
  // The strip where the error line is drawn. It shows lilac while blinking and red once the blink
  // timer has stopped.
  const QRect line(200, 325, 440, 25);
  const QImage lilac = Shot(dlg, "login_error_blinking.png");
  EXPECT_TRUE(HasColour(lilac, line, QColor(184, 150, 230)));
  EXPECT_FALSE(HasColour(lilac, line, QColor(255, 60, 60)));

  int ticks = 0;
  while (ManualTimers::last->Fire(kBlinkTimerId)) ++ticks;
  EXPECT_EQ(ticks, 11);
  const QImage red = Shot(dlg, "login_error.png");
  EXPECT_TRUE(HasColour(red, line, QColor(255, 60, 60)));
  EXPECT_FALSE(HasColour(red, line, QColor(184, 150, 230)));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.UserField()->text(), "admin");
}

TEST_F(UserWindows, LoginWithTheShippedSkin) {
  // Without data/login.bmp the skin's item 0 is background and shape.
  QDir skin(VIMRA_SHIPPED_SKIN_DIR);
  QDir().mkpath(QString::fromStdString(GetAppDir() + "skin"));
  for (const QString& name : skin.entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(skin.filePath(name), QString::fromStdString(GetAppDir() + "skin/") + name));
  CLogin dlg(kLoginStartup);
  ASSERT_EQ(dlg.Setup(), 1);
  dlg.show();
  const QImage background(skin.filePath("login_background.png"));
  ASSERT_FALSE(background.isNull());
  // The same one-pixel growth as with Data/login.bmp, measured here against the shipped
  // background.
  EXPECT_EQ(dlg.size(), background.size() + QSize(1, 1));
  // Its rounded corners are transparent: cut from the window.
  EXPECT_FALSE(dlg.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(dlg.mask().contains(QPoint(background.width() / 2, 0)));
  // The skin's picture carries no field names: the labels name the fields.
  for (auto [id, field] : {std::pair{1199, dlg.UserField()}, std::pair{1234, dlg.PasswordField()}}) {
    SCOPED_TRACE(id);
    QLabel* label = nullptr;
    for (QLabel* l : dlg.findChildren<QLabel*>())
      if (l->property("ctrlId").toInt() == id) label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(label->text().isEmpty());
    EXPECT_LE(label->geometry().right(), field->x());
    EXPECT_EQ(label->y(), field->y());
    EXPECT_GE(label->x(), 0);
  }
  QTest::keyClicks(dlg.UserField(), "nobody");
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  // Runs the blink to its end, so the shot shows the final red line.
  while (ManualTimers::last->Fire(kBlinkTimerId)) {}
  const QImage shot = Shot(dlg, "login_skin.png");
  EXPECT_TRUE(HasColour(shot, QRect(200, 325, 300, 25), QColor(255, 60, 60)));
}

TEST_F(UserWindows, ExitConfirmationWindow) {
  InstallLoginPictures();
  // The current login is admin/secret as super user, and typing those same values lets the exit
  // confirmation accept.
  db_.LogInAs("admin", "secret", kSuperUser);
  CLogin dlg(kLoginConfirmExit);
  ASSERT_EQ(dlg.Setup(), 1);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Exit");
  EXPECT_FALSE(dlg.RememberMeBox()->isVisible());
  QTest::keyClicks(dlg.UserField(), "admin");
  QTest::keyClicks(dlg.PasswordField(), "secret");
  Shot(dlg, "login_exit.png");
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(UserWindows, FirstRunSuperUserSetsAPasswordBeforeTheLoginCounts) {
  db_.LogInAs("", "", kOrdinaryUser);
  CLogin dlg(kLoginStartup);
  ASSERT_EQ(dlg.Setup(), 1);
  dlg.show();
  QTest::keyClicks(dlg.UserField(), "admin");
  bool asked = false;
  // Queued before the click, this runs inside the modal loop that the OK click opens. If the
  // active modal widget is not CSetPasswordDlg, it returns and `asked` stays false. The first OnOk
  // with differing fields raises the single "do not match" message; the second OnOk stores "n3w".
  QTimer::singleShot(0, [&asked] {
    auto* set = dynamic_cast<CSetPasswordDlg*>(QApplication::activeModalWidget());
    if (!set) return;
    asked = true;
    set->PasswordField()->setText("n3w");
    set->ConfirmField()->setText("n3x");
    set->OnOk();  // differs: refused, stays open
    set->ConfirmField()->setText("n3w");
    set->OnOk();
  });
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_TRUE(asked);
  EXPECT_EQ(db_.TakeMessages(), std::vector<std::string>{"The passwords do not match"});
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Logic().password, "n3w");
  // The stored PASSWORD value is checked through CheckUserPassword rather than compared as text.
  EXPECT_EQ(db::CheckUserPassword(db_.UserField("admin", "PASSWORD"), "n3w"), db::PasswordMatch::Yes);
}

TEST_F(UserWindows, RunLoginDialogSetsTheLoginState) {
  db_.AddUser("ann", "pw", kOrdinaryUser, RightExit);
  RememberLogin("ann", "pw");
  db_.LogInAs("", "", kSuperUser);
  // Returns 1 and copies the remembered login into theApp. The right becomes ann's kOrdinaryUser
  // instead of the kSuperUser set before.
  ASSERT_EQ(RunLoginDialog(LoginMode::kStartup, nullptr), 1);
  EXPECT_EQ(theApp.m_strCurUser, "ann");
  EXPECT_EQ(theApp.m_strCurPassword, "pw");
  EXPECT_EQ(theApp.m_nCurRight, kOrdinaryUser);
}

// ---- lock -------------------------------------------------------------------

TEST_F(UserWindows, LockShrinksWhenIdleAndStaysUpUntilUnlocked) {
  QWidget main;
  // The strip's place is taken from this window's frame: its top-right corner.
  main.setGeometry(0, 0, 1280, 800);
  main.show();
  CLockDlg dlg("ann", "pw", &main);
  dlg.show();
  const QRect full = dlg.geometry();
  Shot(dlg, "lock.png");

  // Four idle ticks followed by input restart the count. Four more keep the full size, and only
  // the fifth tick after the input shrinks the window to a 150 by 28 strip, stopping the lock
  // timer.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(ManualTimers::last->Fire(kLockTimerId));
  QTest::keyClick(dlg.UserField(), Qt::Key_A);  // input: the count starts again
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(ManualTimers::last->Fire(kLockTimerId));
  EXPECT_EQ(dlg.size(), full.size());
  ASSERT_TRUE(ManualTimers::last->Fire(kLockTimerId));
  const QRect frame = main.frameGeometry();
  EXPECT_EQ(dlg.geometry(), QRect(frame.x() + frame.width() - 150, frame.y(), 150, 28));
  EXPECT_FALSE(ManualTimers::last->IsRunning(kLockTimerId));
  Shot(dlg, "lock_strip.png");

  // Neither Escape nor close hides the lock window.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  dlg.close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg.isVisible());

  // A double click on the caption restores the full geometry and starts the idle count again.
  QTest::mouseDClick(dlg.CaptionBar(), Qt::LeftButton);
  EXPECT_EQ(dlg.geometry(), full);
  EXPECT_TRUE(ManualTimers::last->IsRunning(kLockTimerId));

  dlg.UserField()->setText("ann");
  // The password check is case-sensitive: "PW" is refused and the window stays up.
  dlg.PasswordField()->setText("PW");
  dlg.OnOk();
  EXPECT_EQ(db_.TakeMessages(), std::vector<std::string>{"Wrong user name or password"});
  EXPECT_TRUE(dlg.isVisible());
  dlg.PasswordField()->setText("pw");
  dlg.OnOk();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// ---- log pane and viewer ----------------------------------------------------

TEST_F(UserWindows, LogPaneKeepsTheLatest300RowsAndClearsWithTheRight) {
  CLogListCtrl pane;
  // 301 rows go into a pane that keeps 300, so row 0 becomes op2. Only op1 to op3 are written to
  // the log table.
  for (int i = 1; i <= 301; ++i) {
    OperationLogEntry e;
    e.time = 1710000000 + i;
    e.user = "ann";
    e.operation = "op" + std::to_string(i);
    pane.AddOperationLogRow(e);
    if (i <= 3) WriteOperationLog(e);
  }
  LogPaneModel* model = pane.Model();
  ASSERT_EQ(model->rowCount({}), 300);
  EXPECT_EQ(model->index(0, 3).data().toString(), "op2");
  EXPECT_EQ(model->index(299, 3).data().toString(), "op301");
  // Columns 0 and 1 show the local date and time of the entry's time, and column 3 shows the
  // operation.
  EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), LocalDateText(1710000002));
  EXPECT_EQ(model->index(0, 1).data().toString().toStdString(), LocalTimeText(1710000002));
  EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Operation Type");

  std::unique_ptr<QMenu> menu(pane.MakeContextMenu());
  ASSERT_EQ(menu->actions().size(), 1);
  QAction* clear = menu->actions()[0];
  EXPECT_EQ(clear->text(), "Clean Log");

  // ann has every right but clearing the log, so the clear is refused with a message and the rows
  // stay.
  db_.AddUser("ann", "", kOrdinaryUser, kAllRights & ~RightClearLog);
  db_.LogInAs("ann", "", kOrdinaryUser);
  clear->trigger();
  EXPECT_EQ(db_.TakeMessages(), std::vector<std::string>{"No access right"});
  EXPECT_EQ(model->rowCount({}), 300);

  // As super user the clear goes through and empties the pane, but not the table.
  db_.LogInAs("admin", "", kSuperUser);
  clear->trigger();
  EXPECT_EQ(model->rowCount({}), 0);
  // The table keeps what the pane dropped.
  std::vector<LogResultRow> rows;
  LogQueryRange all;
  // A range from 2000 to 2100 that contains the three written times.
  all.startDate = {2000, 1, 1};
  all.endDate = {2100, 1, 1};
  ASSERT_EQ(QueryLog(kOperationLog, 0, all, &rows), 0);
  EXPECT_EQ(rows.size(), 3u);
}

TEST_F(UserWindows, LogViewerLayoutsAndRefusals) {
  WriteOperationLog({1710000000, "ann", "Log In", "User ann"});
  CLogManage dlg;
  dlg.Setup();
  dlg.show();
  // The viewer opens on the alarm log, with two log types, five filters and alarm columns.
  // Selecting the operation log switches column 4 to operation type and column 5 to detail.
  EXPECT_EQ(dlg.TypeList()->count(), 2);
  EXPECT_EQ(dlg.FilterList()->count(), 5);
  EXPECT_EQ(dlg.FilterCaption()->text(), "Alarm Type");
  auto header = [&dlg](int c) { return dlg.Results()->model()->headerData(c, Qt::Horizontal).toString(); };
  EXPECT_EQ(header(4), "Alarm Type");
  EXPECT_EQ(header(5), "Device");

  dlg.SelectLogType(kOperationLog);
  EXPECT_EQ(dlg.FilterList()->count(), 1);
  EXPECT_EQ(header(4), "Operation Type");
  EXPECT_EQ(header(5), "Detail");

  LogQueryRange r;
  const LocalTime t = ToLocalTime(1710000000);
  r.startDate = r.endDate = {t.year, t.month, t.day};
  r.startTime = {10, 0, 0};
  // On the same day, a start of 10:00 after an end of 9:00 is refused with a message. The whole
  // day from 0:00:00 to 23:59:59 finds the one entry.
  r.endTime = {9, 0, 0};
  dlg.SetRange(r);
  dlg.OnQuery();
  EXPECT_EQ(db_.TakeMessages(), std::vector<std::string>{"The time settings are wrong"});
  r.startTime = {0, 0, 0};
  r.endTime = {23, 59, 59};
  dlg.SetRange(r);
  dlg.OnQuery();
  EXPECT_TRUE(db_.TakeMessages().empty());
  ASSERT_EQ(dlg.Results()->model()->rowCount(), 1);
  EXPECT_EQ(dlg.Results()->model()->index(0, 5).data().toString(), "User ann");
  EXPECT_TRUE(dlg.QueryButton()->isEnabled());
  Shot(dlg, "log_viewer.png");
}

// ---- user manager -------------------------------------------------------------

TEST_F(UserWindows, UserManagerForAnOrdinaryUser) {
  // ann is an ordinary user whose only right is RightSnapshot.
  db_.AddUser("ann", "a", kOrdinaryUser, RightSnapshot);
  db_.LogInAs("ann", "a", kOrdinaryUser);
  CUserManage dlg;
  ASSERT_EQ(dlg.Setup(), 1);
  dlg.show();
  ASSERT_EQ(dlg.List()->model()->rowCount(), 2);
  EXPECT_EQ(dlg.List()->model()->index(0, 1).data().toString(), "Super Manager");
  EXPECT_EQ(dlg.List()->model()->index(1, 1).data().toString(), "Ordinary User");
  // Fifteen rights rows; the last is "System Exit".
  EXPECT_EQ(dlg.RightsTree()->topLevelItemCount(), 15);
  EXPECT_EQ(dlg.RightsTree()->topLevelItem(14)->text(0), "System Exit");
  // Each check box has room in its row, and every row is in sight.
  QTreeWidget* tree = dlg.RightsTree();
  // Each row must be at least the check box height plus 4 pixels tall, and end inside the
  // viewport.
  const int indicator = tree->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, tree);
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QRect row = tree->visualItemRect(tree->topLevelItem(i));
    EXPECT_GE(row.height(), indicator + 4) << i;
    EXPECT_LE(row.bottom(), tree->viewport()->height()) << i;
  }

  // An ordinary user may not add users: the button only raises a message.
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  EXPECT_EQ(db_.TakeMessages(), std::vector<std::string>{"Only a manager's account can add users"});

  // Row 0 is the super manager, which ann can neither edit nor give a new password. Her own row
  // lets her change only her password: name, rights and delete stay disabled.
  dlg.OnClickUserList(0);
  EXPECT_FALSE(dlg.PasswordField()->isEnabled());
  EXPECT_FALSE(dlg.ModifyButton()->isEnabled());
  dlg.OnClickUserList(1);
  EXPECT_EQ(dlg.NameField()->text(), "ann");
  EXPECT_EQ(dlg.GetCheckedRights(), static_cast<uint32_t>(RightSnapshot));
  EXPECT_TRUE(dlg.PasswordField()->isEnabled());
  EXPECT_TRUE(dlg.ModifyButton()->isEnabled());
  EXPECT_FALSE(dlg.NameField()->isEnabled());
  EXPECT_FALSE(dlg.RightsTree()->isEnabled());
  EXPECT_FALSE(dlg.DeleteButton()->isEnabled());
  Shot(dlg, "user_manager.png");
}

}  // namespace
}  // namespace vimra
