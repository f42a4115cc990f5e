/*
 * Builds the About dialog and the version line it shows, the device web page pane, and a coloured
 * text label. The version line comes from language text 1770, with a built-in format as its
 * default, filled from two 32-bit words split into 16-bit halves. The pane keeps its timing rules
 * in ExplorerState. CExplorerWnd::ShowUrl and the one-second timer pass in the pane's visibility,
 * and the window only starts or stops its QTimer and shows or blanks the page as the state
 * answers. Each address the pane opens goes through opener_, which by default hands it to
 * QDesktopServices.
 */
#include "SmallWindows.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "LangPack.h"
#include "LangTranslate.h"
#include "Skin.h"
#include "Util.h"

namespace vimra {

namespace {

// The About dialog's version line, a format of the language pack, and its
// program name label.
constexpr uint32_t kVersionText = 1770;
constexpr char kVersionFormat[] = "Version %d.%0d.%0d.%d";
constexpr int kAboutNameId = 1280;

}  // namespace

std::string FormatVersionLine(uint32_t ms, uint32_t ls) {
  return lang::LangFormat(kVersionText, kVersionFormat, static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                          static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
}

std::string ProgramVersionLine() {
  // Major and minor go into the high and low halves of the first word, and patch into the high
  // half of the second, so the fourth part is always 0.
  return FormatVersionLine((VIMRA_VERSION_MAJOR << 16) | VIMRA_VERSION_MINOR, (VIMRA_VERSION_PATCH << 16) | 0);
}

// ---- About --------------------------------------------------------------------

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About Vimra");
  auto* icon = new QLabel(this);
  QIcon soft(QString::fromStdString(GetAppDir() + "Soft.ico"));
  // A missing or unreadable Soft.ico beside the program yields an icon with no sizes, so the
  // built-in picture is used instead.
  if (soft.availableSizes().isEmpty()) soft = BuiltinAppIcon();
  setWindowIcon(soft);
  icon->setPixmap(soft.pixmap(48, 48));
  auto* name = new QLabel("Vimra video surveillance", this);
  lang::SetCtrlId(name, kAboutNameId);
  version_ = ProgramVersionLine();
  auto* version = new QLabel(QString::fromStdString(version_), this);
  version->setObjectName("version");
  lang::SetCtrlId(version, 1144);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Ok), 1);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(version);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  lang::TranslateDialog(this, 100);
  // The translation may carry a text for control 1144; the version wins.
  version->setText(QString::fromStdString(version_));
}

// ---- web page pane ------------------------------------------------------------

namespace {
constexpr uint32_t kTextHowToOpenAPage = 1712;
}  // namespace

bool ExplorerState::ShowUrl(bool visible, const std::string& url) {
  // A hidden pane ignores the address entirely: currentUrl keeps its old value and nothing opens.
  if (!visible) return false;
  currentUrl = url;
  // A count of 30 or more means no timer runs, and only then does the count restart from 0. A
  // second address while the timer runs leaves the count alone.
  if (hiddenSeconds >= 30) {
    timerRunning = true;
    hiddenSeconds = 0;
  }
  return true;
}

bool ExplorerState::Tick(bool visible) {
  if (visible) {
    hiddenSeconds = 0;
    return false;
  }
  // Each hidden tick adds one. Starting from 0 after ShowUrl, the 30th hidden tick raises the
  // count to 30 and the 31st blanks the page. A visible tick resets it to 0. After blanking, the
  // count stays at 30, so the next ShowUrl starts the timer again.
  if (hiddenSeconds >= 30) {
    timerRunning = false;
    return true;
  }
  ++hiddenSeconds;
  return false;
}

CExplorerWnd::CExplorerWnd(QWidget* parent) : QWidget(parent), address_(new QLabel(this)), hint_(new QLabel(this)) {
  setObjectName("CExplorerWnd");
  hint_->setObjectName("hint");
  hint_->setWordWrap(true);
  hint_->setAlignment(Qt::AlignCenter);
  address_->setObjectName("address");
  address_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Qt does not open links itself here. A click goes through opener_, as Navigate does, so a
  // replaced opener also catches clicks.
  address_->setOpenExternalLinks(false);
  connect(address_, &QLabel::linkActivated, this, [this](const QString& link) {
    if (opener_) opener_(link.toStdString());
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(address_);
  layout->addWidget(hint_, 1);
  layout->addStretch(1);
  opener_ = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CExplorerWnd::~CExplorerWnd() { timer_.stop(); }

void CExplorerWnd::ShowUrl(const std::string& url) {
  // Read before ShowUrl changes it. QTimer::start on a running timer would restart it, so the
  // timer is started only when the state has just turned it on.
  const bool wasRunning = state_.timerRunning;
  if (!state_.ShowUrl(isVisible(), url)) return;
  if (state_.timerRunning && !wasRunning) timer_.start();
  Navigate(url);
}

void CExplorerWnd::OnTimer() {
  if (state_.Tick(isVisible())) {
    timer_.stop();
    Navigate("about:blank");
  }
}

void CExplorerWnd::Navigate(const std::string& url) {
  // The blank page opens nothing: it empties the address and shows the how-to hint again.
  if (url == "about:blank") {
    address_->clear();
    hint_->show();
    return;
  }
  // Escaped so that characters such as < or a quote in the address cannot break the link markup.
  const QString u = QString::fromStdString(url).toHtmlEscaped();
  address_->setText("<a href=\"" + u + "\">" + u + "</a>");
  hint_->hide();
  if (opener_) opener_(url);
}

void CExplorerWnd::showEvent(QShowEvent* event) {
  // In the language chosen since the pane was last shown.
  hint_->setText(QString::fromStdString(lang::GetLangString(kTextHowToOpenAPage)));
  QWidget::showEvent(event);
}

// ---- coloured label -------------------------------------------------------------

CColorStatic::CColorStatic(QWidget* parent) : QWidget(parent) {
  // No background is painted, so the parent shows behind and around the text.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  QFont f("Arial");
  f.setPixelSize(15);
  f.setWeight(QFont::Normal);
  setFont(f);
}

void CColorStatic::SetText(const std::string& text) {
  text_ = QString::fromStdString(text);
  update();
}

void CColorStatic::SetTextColor(const QColor& color) {
  color_ = color;
  update();
}

void CColorStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(color_);
  p.setFont(font());
  // One line, centred across the width and placed at the top.
  p.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text_);
}

}  // namespace vimra
