/*
 * Builds the lock dialog: a painted caption bar, name and password fields and an OK button, laid
 * out in dialog units and then translated. An event filter on the whole application passes each
 * user input inside the dialog to LockLogic. A repeating timer asks LockLogic on each tick whether
 * the dialog should shrink into its strip, and a double click on the caption asks it for the next
 * rectangle. Only a correct name and password end the dialog: Escape does nothing and close events
 * are ignored until unlocked_ is set.
 */
#include "CLockDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "AppMessage.h"
#include "CLogin.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "UiHelpers.h"
#include "UserAccounts.h"

namespace vimra {

namespace {

constexpr int kLockDialogId = 283;

// The caption bar: the dialog's title, dragged like one; a double click
// shrinks or restores the dialog.
class LockCaption : public QWidget {
 public:
  LockCaption(CLockDlg* dlg) : QWidget(dlg), dlg_(dlg) { setMouseTracking(true); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The bar is filled with the highlight colour and the title is drawn in bold in the
    // highlighted-text colour, so the strip can be told apart from the window behind it.
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect().adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               dlg_->windowTitle());
  }
  // Press and move are passed to WindowDrag with the dialog, so dragging the bar moves the whole
  // frameless dialog.
  void mousePressEvent(QMouseEvent* event) override { drag_.Press(dlg_, event); }
  void mouseMoveEvent(QMouseEvent* event) override { drag_.Move(dlg_, event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Only a left double click shrinks or restores the dialog.
    if (event->button() == Qt::LeftButton) dlg_->OnCaptionDoubleClick();
  }

 private:
  CLockDlg* dlg_;
  WindowDrag drag_;
};

// Key releases and button releases are not listed, so only presses, moves, hovering and the wheel
// count as activity.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::HoverMove:
    case QEvent::Wheel: return true;
    default: return false;
  }
}

}  // namespace

CLockDlg::CLockDlg(std::string expectedUser, std::string expectedPassword, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      logic_(std::move(expectedUser), std::move(expectedPassword)),
      timers_(MakeWindowTimers([this](int id) { OnTimer(id); })) {
  setWindowTitle(QStringLiteral("System locked..."));
  setModal(true);
  const int top = kLockStripHeight;
  resize(DluX(276), top + DluY(89));
  caption_ = new LockCaption(this);
  // The caption bar takes the full width across the top kLockStripHeight pixels, and every control
  // below is offset by that height.
  caption_->setGeometry(0, 0, width(), top);
  auto* userLabel = new QLabel(QStringLiteral("User name"), this);
  auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
  lang::SetCtrlId(userLabel, 1276);
  lang::SetCtrlId(passwordLabel, 1277);
  user_ = new QLineEdit(this);
  password_ = new QLineEdit(this);
  lang::SetCtrlId(user_, 1274);
  lang::SetCtrlId(password_, 1275);
  user_->setMaxLength(kMaxUserNameChars);
  password_->setMaxLength(kMaxUserPasswordChars);
  password_->setEchoMode(QLineEdit::Password);
  user_->setGeometry(DluX(113), top + DluY(22), DluX(96), DluY(12));
  password_->setGeometry(DluX(113), top + DluY(41), DluX(96), DluY(12));
  // Each label takes its field's y and height, so the two stay lined up whatever the dialog units
  // come to.
  userLabel->setGeometry(DluX(40), user_->y(), DluX(70), user_->height());
  passwordLabel->setGeometry(DluX(40), password_->y(), DluX(70), password_->height());
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  lang::SetCtrlId(ok_, 1);
  ok_->setGeometry(DluX(112), top + DluY(66), DluX(50), DluY(14));
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });

  // This runs after every control has its id, so that the translation can find each control by the
  // id set on it.
  lang::TranslateDialog(this, kLockDialogId);
  // Input anywhere in the dialog counts, also on controls that do not pass
  // it on; the filter sees it before them.
  qApp->installEventFilter(this);
  // The timer starts at once, so an untouched dialog reaches its first tick without any input.
  timers_->Start(kLockTimerId, kLockTimerPeriodMs);
}

// The filter is on qApp, which outlives the dialog, so it has to be removed here.
CLockDlg::~CLockDlg() { qApp->removeEventFilter(this); }

void CLockDlg::OnOk() {
  if (logic_.TryUnlock(user_->text().toStdString(), password_->text().toStdString())) {
    // The timer stops before accept, so no tick can move the dialog while it closes.
    timers_->Stop(kLockTimerId);
    unlocked_ = true;
    accept();
    return;
  }
  // On a wrong pair the fields keep their text and the dialog stays locked.
  ShowLangMessage(264);
}

void CLockDlg::OnCaptionDoubleClick() {
  MoveTo(logic_.OnCaptionDoubleClick(WinRect{x(), y(), width(), height()}, MainWindowRect()));
  // After a shrink or a restore, LockLogic decides whether idle time is still being counted, and
  // the window timer follows its decision.
  if (logic_.TimerRunning()) {
    timers_->Start(kLockTimerId, kLockTimerPeriodMs);
  } else {
    timers_->Stop(kLockTimerId);
  }
}

void CLockDlg::reject() {}

void CLockDlg::closeEvent(QCloseEvent* event) {
  if (!unlocked_) event->ignore();
}

bool CLockDlg::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event->type()) && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // Input on another window, such as the main window behind the dialog, is not counted.
    if (w == this || isAncestorOf(w)) logic_.OnUserInput();
  }
  // The event always goes on to the base filter, so counting input never swallows it.
  return QDialog::eventFilter(watched, event);
}

void CLockDlg::OnTimer(int id) {
  if (id != kLockTimerId) return;
  if (auto strip = logic_.OnTimer(WinRect{x(), y(), width(), height()}, MainWindowRect())) {
    // The timer stops once the dialog shrinks, and only a double click can start it again.
    timers_->Stop(kLockTimerId);
    MoveTo(*strip);
  }
}

WinRect CLockDlg::MainWindowRect() const {
  QRect r;
  if (QWidget* p = parentWidget()) {
    // frameGeometry includes the window frame, so the strip is placed against the corner of the
    // main window's outer edge.
    r = p->window()->frameGeometry();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    r = s->availableGeometry();
  }
  // With neither a parent nor a primary screen, the rectangle stays empty.
  return WinRect{r.x(), r.y(), r.width(), r.height()};
}

void CLockDlg::MoveTo(const WinRect& r) {
  setGeometry(r.x, r.y, r.w, r.h);
  // The caption bar is stretched to the new width, so the shrunk strip shows only the caption bar.
  caption_->setGeometry(0, 0, r.w, kLockStripHeight);
}

}  // namespace vimra
