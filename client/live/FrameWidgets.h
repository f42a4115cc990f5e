// The window furniture of the main frame: the tabbed docking bar that holds
// panes as pages, and the main view with its tab window.
// User-interface thread only.
#pragma once

#include <QDockWidget>
#include <QIcon>
#include <QTabWidget>
#include <QWidget>
#include <string>

#include "CGuiTabWnd.h"

namespace vimra {

// A docking bar whose panes are tabbed pages (one page per pane window).
class CDockPageBar : public QDockWidget {
 public:
  CDockPageBar(int barId, const QString& title, QWidget* parent);
  int BarId() const { return barId_; }
  void AddPage(QWidget* window, const QString& title, const QIcon& icon);
  bool HasPage(QWidget* window) const;
  void ActivatePage(QWidget* window);
  void SetPageTitle(QWidget* window, const QString& title);
  // Hides the window and drops its page; a bar left without pages hides.
  void RemovePage(QWidget* window);
  int PageCount() const;
  QTabWidget* Pages() const { return pages_; }

 private:
  int barId_;
  QTabWidget* pages_;
};

// The client's main view: the tab window filling it.
class COV_SentinelView : public QWidget {
 public:
  explicit COV_SentinelView(QWidget* parent);
  CGuiTabWnd* TabWnd() const { return tabs_; }
  // The tab window becomes the window's parent; position -1 appends.
  void AddPaneTab(QWidget* pane, const QString& caption, int image, int position = -1);
  void SetPaneTabCaption(int index, const QString& caption);
  void SelectPaneTab(QWidget* pane);

 private:
  CGuiTabWnd* tabs_;
};

}  // namespace vimra
