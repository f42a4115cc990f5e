/*
 * Implements the dock bar that holds pane windows as bottom tabs and takes its title from the
 * current tab, and the main view that one CGuiTabWnd fills edge to edge. Pages are found by their
 * window through indexOf. Adding a window that is already there does nothing, and so does
 * activating, retitling or removing a window that is not.
 */
#include "FrameWidgets.h"

#include <QVBoxLayout>

namespace vimra {

CDockPageBar::CDockPageBar(int barId, const QString& title, QWidget* parent)
    : QDockWidget(title, parent), barId_(barId), pages_(new QTabWidget(this)) {
  // For example, bar id 3 gives "bar3"; QMainWindow's state saving tells dock widgets apart by
  // this name.
  setObjectName(QString("bar%1").arg(barId));
  pages_->setTabPosition(QTabWidget::South);
  pages_->setDocumentMode(true);
  setWidget(pages_);
  // The bar is titled by its current page.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) { setWindowTitle(pages_->tabText(index)); });
}

void CDockPageBar::AddPage(QWidget* window, const QString& title, const QIcon& icon) {
  // A repeated add keeps the first title and icon.
  if (HasPage(window)) return;
  pages_->addTab(window, icon, title);
  window->show();
}

bool CDockPageBar::HasPage(QWidget* window) const { return pages_->indexOf(window) >= 0; }

void CDockPageBar::ActivatePage(QWidget* window) {
  const int index = pages_->indexOf(window);
  if (index >= 0) pages_->setCurrentIndex(index);
}

void CDockPageBar::SetPageTitle(QWidget* window, const QString& title) {
  const int index = pages_->indexOf(window);
  if (index < 0) return;
  pages_->setTabText(index, title);
  // Keeps the bar's title in step when the current page is renamed.
  if (index == pages_->currentIndex()) setWindowTitle(title);
}

void CDockPageBar::RemovePage(QWidget* window) {
  const int index = pages_->indexOf(window);
  if (index < 0) return;
  // removeTab leaves the window alive, so it is hidden and kept as the bar's child.
  pages_->removeTab(index);
  window->hide();
  window->setParent(this);  // kept by the bar, out of sight, until shown again
  window->hide();
  // Removing the last page hides the whole bar.
  if (pages_->count() == 0) hide();
}

int CDockPageBar::PageCount() const { return pages_->count(); }

COV_SentinelView::COV_SentinelView(QWidget* parent) : QWidget(parent), tabs_(new CGuiTabWnd(this)) {
  setObjectName("COV_SentinelView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs_);
}

void COV_SentinelView::AddPaneTab(QWidget* pane, const QString& caption, int image, int position) {
  // The pane becomes a child of the tab window before its tab is added.
  pane->setParent(tabs_);
  tabs_->AddTab(pane, caption, image, position);
}

void COV_SentinelView::SetPaneTabCaption(int index, const QString& caption) { tabs_->SetTabCaption(index, caption); }

void COV_SentinelView::SelectPaneTab(QWidget* pane) {
  if (tabs_->HasTab(pane)) tabs_->ActivateTab(pane);
}

}  // namespace vimra
