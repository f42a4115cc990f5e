// Small windows used in several places: the About box, the web page pane
// that shows a device's own pages, and the coloured text label.
// User-interface thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;

namespace vimra {

// "Version %d.%0d.%0d.%d" of the four parts of a file version: the high
// and low 16 bits of its most and then of its least significant word.
std::string FormatVersionLine(uint32_t versionMs, uint32_t versionLs);
// This program's version line.
std::string ProgramVersionLine();

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  std::string VersionLine() const { return version_; }

 private:
  std::string version_;
};

// When the web page pane blanks itself and starts or stops its timer.
struct ExplorerState {
  uint32_t hiddenSeconds = 30;  // 30: no timer runs
  bool timerRunning = false;
  std::string currentUrl;

  // A page to show; true when the pane is visible and shows it.
  bool ShowUrl(bool visible, const std::string& url);
  // One second passed; true when the page must go blank (the timer stops).
  bool Tick(bool visible);
};

// Device web pages open in the user's browser: the pane shows the address
// and opens it there. Until it has one it says how to get one (language
// text 1712, taken whenever the pane is shown).
class CExplorerWnd : public QWidget {
 public:
  using Opener = std::function<void(const std::string& url)>;

  explicit CExplorerWnd(QWidget* parent = nullptr);
  ~CExplorerWnd() override;
  void ShowUrl(const std::string& url);
  const ExplorerState& State() const { return state_; }
  // The browser call (tests record it instead).
  void SetOpener(Opener opener) { opener_ = std::move(opener); }
  // The one-second tick (the timer calls it).
  void OnTimer();

 private:
  void Navigate(const std::string& url);
  void showEvent(QShowEvent* event) override;

  ExplorerState state_;
  QTimer timer_;
  QLabel* address_;
  QLabel* hint_;
  Opener opener_;
};

class CColorStatic : public QWidget {
 public:
  explicit CColorStatic(QWidget* parent = nullptr);
  void SetText(const std::string& text);
  void SetTextColor(const QColor& color);
  QString Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_ = Qt::black;
};

}  // namespace vimra
