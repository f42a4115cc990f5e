// The main view's tab window: a strip of tabs (TabStrip holds its rules)
// over the window of the current tab, which it keeps sized to the area
// below the strip. It tells the main frame of every tab it removes
// (WM_TAB_POPOUT) and the main window of every tab click
// (WM_SCREEN_TAB_CHANGED), both sent; a pop-out button at the strip's right
// end takes the current tab out.
// User-interface thread only.
#pragma once

#include <QFont>
#include <QWidget>

#include "LiveViewMessages.h"
#include "TabStrip.h"

namespace vimra {

class CGuiTabWnd : public QWidget {
 public:
  explicit CGuiTabWnd(QWidget* parent = nullptr);
  ~CGuiTabWnd() override;

  // Where WM_TAB_POPOUT goes (the main frame) and where
  // WM_SCREEN_TAB_CHANGED goes (the application's main window); an unset
  // sender drops the message.
  void SetFrameSender(MessageSender sender) { toFrame_ = std::move(sender); }
  void SetMainWindowSender(MessageSender sender) { toMainWindow_ = std::move(sender); }

  // The window becomes this window's child.
  void AddTab(QWidget* window, const QString& caption, int image, int position = -1);
  void RemoveTab(QWidget* window);
  void RemoveTabAt(int index);
  int HasTab(QWidget* window) const;
  void ActivateTab(QWidget* window);
  void SelectTabAt(int index);
  void SetTabCaption(int index, const QString& caption);
  void RecalcTabs();
  virtual void LayoutTabs();
  virtual void OnPopOutButton();

  int Count() const { return strip_.Count(); }
  int Current() const { return strip_.Current(); }
  QWidget* TabWindow(int index) const;
  QString TabCaption(int index) const;

  // QTabWidget's names for the same, for code written against one;
  // removeTab takes a tab out without telling the frame.
  int count() const { return Count(); }
  int currentIndex() const { return Current(); }
  QWidget* currentWidget() const { return TabWindow(Current()); }
  QWidget* widget(int index) const { return TabWindow(index); }
  int indexOf(QWidget* window) const;
  QString tabText(int index) const { return TabCaption(index); }
  void removeTab(int index);
  const TabStrip& Strip() const { return strip_; }
  // The pop-out button's rectangle as the last paint placed it.
  QRect PopOutButtonRect() const;

 protected:
  virtual void PaintTabStrip(QPainter& painter);
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect StripRect() const;
  QRect AreaBelowStrip() const;
  void PlaceButton();
  void SetHover(bool inside);

  TabStrip strip_;
  MessageSender toFrame_;
  MessageSender toMainWindow_;
  QFont normalFont_;
  QFont boldFont_;
  QRect button_;  // the pop-out button, placed on every paint
  bool buttonPressed_ = false;
  bool buttonHover_ = false;
};

}  // namespace vimra
