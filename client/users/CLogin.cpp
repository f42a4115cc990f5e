/*
 * Builds and runs the login dialog: the constructor lays out the fields, check boxes and picture
 * buttons at template positions and wires them to logic_, and Setup translates, loads the
 * pictures, shapes and centres the window, opens the users and restores the remembered entries
 * before exec runs. Every check goes through OnLogin, which copies the fields and flags into
 * logic_ and acts on its outcome: accept, reject, a blinking error line or the first-password
 * dialog. Blink-timer ticks advance logic_ and repaint only the error line. TakeFlags and
 * ShowFlags keep the check boxes and logic_ in step.
 */
#include "CLogin.h"

#include <QBitmap>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "AppMessage.h"
#include "COVBitmapButton.h"
#include "COV_SentinelApp.h"
#include "CSetPasswordDlg.h"
#include "LangPack.h"
#include "UiHelpers.h"
#include "LangTranslate.h"
#include "Skin.h"
#include "UserAccounts.h"

namespace vimra {

namespace {

constexpr int kLoginDialogId = 219;
constexpr int kTemplateWidth = 500;  // dialog units
constexpr int kTemplateHeight = 376;
constexpr int kChineseLanguage = 2052;
// Captions drawn beside the check boxes when skin item 3, which carries
// them, is missing.
constexpr int kTextRememberMe = 1707;
constexpr int kTextAutoLogin = 1708;
constexpr int kTextAutoLogout = 1709;

QLineEdit* MakeEdit(QWidget* parent, int ctrlId, int x, int y, bool password) {
  auto* edit = new QLineEdit(parent);
  lang::SetCtrlId(edit, ctrlId);
  edit->setMaxLength(password ? kMaxUserPasswordChars : kMaxUserNameChars);
  if (password) edit->setEchoMode(QLineEdit::Password);
  // Template units become pixels here: DluX(96) is 144 and DluY(14) is (182 + 4) / 8 = 23.
  edit->setGeometry(DluX(x), DluY(y), DluX(96), DluY(14));
  return edit;
}

QCheckBox* MakeBox(QWidget* parent, int ctrlId) {
  auto* box = new QCheckBox(parent);
  lang::SetCtrlId(box, ctrlId);
  box->resize(DluX(8), DluY(8));
  return box;
}

COVBitmapButton* MakeButton(QWidget* parent, int ctrlId, int x, const QString& text) {
  auto* button = new COVBitmapButton(parent);
  lang::SetCtrlId(button, ctrlId);
  button->setText(text);
  button->setGeometry(DluX(x), DluY(168), DluX(55), DluY(22));
  return button;
}

}  // namespace

CLogin::CLogin(int mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      logic_(mode),
      timers_(MakeWindowTimers([this](int id) { OnTimer(id); })) {
  // This template size, DluX(500) by DluY(376), is the width PlaceCheckBoxes works from;
  // ShapeWindow later resizes to the picture.
  resize(DluX(kTemplateWidth), DluY(kTemplateHeight));
  user_ = MakeEdit(this, 1095, 160, 120, false);
  password_ = MakeEdit(this, 1096, 160, 138, true);
  // An installation's own picture (data/login.bmp) carries the field names;
  // with the skin's picture, or none, the labels show them.
  userLabel_ = new QLabel(QStringLiteral("User name:"), this);
  passwordLabel_ = new QLabel(QStringLiteral("Password:"), this);
  lang::SetCtrlId(userLabel_, 1199);
  lang::SetCtrlId(passwordLabel_, 1234);
  // Each label ends DluX(4) left of its field and takes the field's row and height, so right
  // alignment puts the text against the field.
  userLabel_->setGeometry(user_->x() - DluX(60), user_->y(), DluX(56), user_->height());
  passwordLabel_->setGeometry(password_->x() - DluX(60), password_->y(), DluX(56), password_->height());
  userLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  passwordLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  userLabel_->hide();
  passwordLabel_->hide();
  rememberMe_ = MakeBox(this, 1141);
  autoLogin_ = MakeBox(this, 1142);
  autoLogout_ = MakeBox(this, 1144);
  ok_ = MakeButton(this, 1, 120, LangText(157));
  cancel_ = MakeButton(this, 2, 194, LangText(290));

  connect(ok_, &QAbstractButton::clicked, this, [this] { OnLogin(); });
  connect(cancel_, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(user_, &QLineEdit::returnPressed, this, [this] { OnLogin(); });
  connect(password_, &QLineEdit::returnPressed, this, [this] { OnLogin(); });
  // TakeFlags first so logic_ starts from all three boxes as shown, and ShowFlags after so the
  // boxes show whatever the setter left in logic_. The auto-logout box has no handler; TakeFlags
  // still reads it.
  connect(rememberMe_, &QCheckBox::clicked, this, [this](bool on) {
    TakeFlags();
    logic_.SetRememberMe(on);
    ShowFlags();
  });
  connect(autoLogin_, &QCheckBox::clicked, this, [this](bool on) {
    TakeFlags();
    logic_.SetAutoLogin(on);
    ShowFlags();
  });
}

CLogin::~CLogin() = default;

int CLogin::Setup() {
  // Translation comes first; the check boxes are placed afterwards.
  lang::TranslateDialog(this, kLoginDialogId);
  PlaceCheckBoxes();
  messageFont_ = QFont(QStringLiteral("MS Sans Serif"));
  messageFont_.setStyleHint(QFont::SansSerif);
  messageFont_.setPixelSize(16);
  messageFont_.setWeight(QFont::DemiBold);

  const std::string bmp = FindProgramFile("data/login.bmp");
  background_ = QImage(QString::fromStdString(bmp));
  // A null image means data/login.bmp was not found or not readable; only then is skin item 0 used
  // and the labels shown.
  const bool ownPicture = !background_.isNull();
  if (!ownPicture) background_ = LoadSkinBitmap(0).toImage();
  ShapeWindow();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  if (!ownPicture) {
    for (QLabel* label : {userLabel_, passwordLabel_}) {
      // On the skin's dark picture, in the colour of its other captions.
      if (!background_.isNull()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0xdc, 0xe8, 0xf4));
        label->setPalette(pal);
      }
      label->show();
    }
  }

  // Without the users nothing can be checked, so the message is shown and 0 tells Run not to start
  // the modal loop.
  if (!logic_.OpenUsers()) {
    ShowLangMessage(193);
    return 0;
  }
  if (!theApp.m_strCurrentLogo.empty()) {
    QImage logo(QString::fromStdString(FindProgramFile("Logo/" + theApp.m_strCurrentLogo)));
    if (!logo.isNull()) {
      logo_ = QPixmap::fromImage(logo);
      // The mask is built from the logo's pure-white pixels.
      logo_.setMask(QBitmap::fromImage(logo.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor)));
    }
  }
  // In the exit confirmation the flags do not apply: the boxes are hidden, and paintEvent draws
  // skin item 2 and no captions.
  if (logic_.mode() == kLoginConfirmExit) {
    setWindowTitle(LangText(158));
    ok_->setText(LangText(158));
    ok_->SetPictures(LoadSkinBitmap(8), LoadSkinBitmap(9));
    rememberMe_->hide();
    autoLogin_->hide();
    autoLogout_->hide();
  } else {
    ok_->SetPictures(LoadSkinBitmap(4), LoadSkinBitmap(5));
  }
  cancel_->SetPictures(LoadSkinBitmap(6), LoadSkinBitmap(7));
  skin1_ = LoadSkinBitmap(1);
  skin2_ = LoadSkinBitmap(2);
  skin3_ = LoadSkinBitmap(3);

  logic_.LoadRememberMe();
  // The controls stay disabled while the queued check is pending; the zero-delay timer fires only
  // once exec's event loop runs, after the remembered name and password below are in the fields.
  if (logic_.StartsWithAutoLogin()) {
    autoLogin_->setEnabled(false);
    rememberMe_->setEnabled(false);
    ok_->setEnabled(false);
    cancel_->setEnabled(false);
    QTimer::singleShot(0, this, [this] { OnLoginAuto(); });
  }
  user_->setText(QString::fromStdString(logic_.user));
  password_->setText(QString::fromStdString(logic_.password));
  ShowFlags();
  return 1;
}

int CLogin::Run() {
  if (!Setup()) return 0;
  return exec();
}

void CLogin::PlaceCheckBoxes() {
  const int w = width();
  const bool chinese = lang::CurrentLanguageId() == kChineseLanguage;
  // Pixel offsets from the template width, not dialog units. With w = 750 the other languages give
  // x0 = 170 and boxes at 171, 274 and 351 on y = 255; Chinese gives x0 = 175 and boxes at 176,
  // 249 and 320 on y = 257.
  const int x0 = chinese ? (w - 400) / 2 : (w - 410) / 2;
  const int y = chinese ? 257 : 255;
  const int offsets[3] = {1, chinese ? 74 : 104, chinese ? 145 : 181};
  QCheckBox* boxes[3] = {rememberMe_, autoLogin_, autoLogout_};
  for (int i = 0; i < 3; ++i) boxes[i]->setGeometry(x0 + offsets[i], y, boxes[i]->width(), boxes[i]->height() - 1);
}

void CLogin::ShapeWindow() {
  if (background_.isNull()) return;
  const int w = background_.width();
  const int h = background_.height();
  resize(w + 1, h + 1);
  // Pure red at the top and bottom of each column is cut away: the
  // picture's own outline becomes the window's. A picture with an alpha
  // channel marks the same by fully transparent pixels.
  auto isCut = [&](int x, int y) {
    const QRgb px = background_.pixel(x, y);
    return (px & 0xFFFFFF) == 0xFF0000 || (background_.hasAlphaChannel() && qAlpha(px) == 0);
  };
  QRegion region(0, 0, w, h);
  for (int x = 0; x < w; ++x) {
    int y = 0;
    while (y <= h / 2 && y < h && isCut(x, y)) ++y;
    if (y > 0) region -= QRegion(x, 0, 1, y);
    int bottom = h - 1;
    while (bottom > h / 2 && isCut(x, bottom)) --bottom;
    if (bottom < h - 1) region -= QRegion(x, bottom + 1, 1, h - 1 - bottom);
  }
  setMask(region);
}

void CLogin::ShowFlags() {
  rememberMe_->setChecked(logic_.rememberMe != 0);
  autoLogin_->setChecked(logic_.autoLogin != 0);
  autoLogout_->setChecked(logic_.autoLogout != 0);
}

void CLogin::TakeFlags() {
  logic_.rememberMe = rememberMe_->isChecked() ? 1 : 0;
  logic_.autoLogin = autoLogin_->isChecked() ? 1 : 0;
  logic_.autoLogout = autoLogout_->isChecked() ? 1 : 0;
}

void CLogin::OnLoginAuto() {
  OnLogin();
  // Re-enabled after the check; a refused auto login leaves the dialog open for a manual one.
  autoLogin_->setEnabled(true);
  rememberMe_->setEnabled(true);
  ok_->setEnabled(true);
  cancel_->setEnabled(true);
}

void CLogin::OnLogin() {
  // The fields and flags are copied on every check, so Check sees exactly what is on screen.
  logic_.user = user_->text().toStdString();
  logic_.password = password_->text().toStdString();
  TakeFlags();
  switch (logic_.Check()) {
    case LoginLogic::Outcome::Accepted: accept(); return;
    case LoginLogic::Outcome::Cancel: reject(); return;
    case LoginLogic::Outcome::Refused: StartBlinkTimer(); return;
    case LoginLogic::Outcome::NeedsPassword:
      // A cancelled first-password dialog leaves the login dialog open with the user's entries.
      if (AskFirstPassword()) {
        password_->setText(QString::fromStdString(logic_.password));
        accept();
      }
      return;
  }
}

bool CLogin::AskFirstPassword() {
  CSetPasswordDlg dlg(logic_, this);
  return dlg.exec() == QDialog::Accepted;
}

void CLogin::StartBlinkTimer() {
  // Stopping first makes each refusal start a fresh period; update repaints the whole window so
  // the new message appears at once.
  if (timers_->IsRunning(kBlinkTimerId)) timers_->Stop(kBlinkTimerId);
  timers_->Start(kBlinkTimerId, kBlinkPeriodMs);
  update();
}

void CLogin::OnTimer(int id) {
  if (id != kBlinkTimerId) return;
  logic_.BlinkTick();
  if (!logic_.BlinkRunning()) timers_->Stop(kBlinkTimerId);
  // Only the message strip is repainted, the same rectangle paintEvent draws the text in.
  update(QRect(200, 325, width() - 200, 25));
}

void CLogin::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!background_.isNull()) {
    p.drawImage(0, 0, background_);
  } else {
    p.fillRect(rect(), palette().window());
  }
  p.setFont(messageFont_);
  // The colour comes from logic_ on every paint, so the blink is whatever colour BlinkTick last
  // set.
  const Rgb c = logic_.MessageColor();
  p.setPen(QColor(c.r, c.g, c.b));
  p.drawText(QRect(200, 325, width() - 200, 25), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             QString::fromStdString(logic_.message));
  if (!logo_.isNull()) p.drawPixmap(80, 50, logo_);
  if (logic_.mode() == kLoginConfirmExit) {
    if (!skin2_.isNull()) p.drawPixmap(337, 155, skin2_);
    return;
  }
  if (!skin3_.isNull()) {
    p.drawPixmap(160, 250, skin3_);
  } else {
    // Each caption fits between its box and the next; light text on a dark
    // picture, dark text on a light one.
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    const int ids[3] = {kTextRememberMe, kTextAutoLogin, kTextAutoLogout};
    QCheckBox* boxes[3] = {rememberMe_, autoLogin_, autoLogout_};
    for (int i = 0; i < 3; ++i) {
      const QRect box = boxes[i]->geometry();
      const int left = box.right() + 4;
      // The last caption has no next box and gets 120 pixels. Example: boxes 12 pixels wide at 171
      // and 274 give left = 182 + 4 = 186 and room = 274 - 4 - 186 = 84.
      const int room = i < 2 ? boxes[i + 1]->x() - 4 - left : 120;
      QColor text = palette().color(QPalette::WindowText);
      // valid is false for a null picture or a point outside it, and the palette colour then
      // stays.
      if (background_.valid(left, box.center().y()))
        text = qGray(background_.pixel(left, box.center().y())) < 128 ? Qt::white : Qt::black;
      p.setPen(text);
      p.drawText(QRect(left, box.y() - 4, room, box.height() + 8), Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(LangText(ids[i]), Qt::ElideRight, room));
    }
  }
  if (!skin1_.isNull()) p.drawPixmap(337, 155, skin1_);
}

// Every point of the picture acts as a caption bar: a press drags the
// window.
void CLogin::mousePressEvent(QMouseEvent* event) { drag_.Press(this, event); }

void CLogin::mouseMoveEvent(QMouseEvent* event) { drag_.Move(this, event); }

}  // namespace vimra
