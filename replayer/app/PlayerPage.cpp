/*
 * Makes a list page: a TextListModel built from the column title ids, shown in a QTableView tagged
 * with listId that fills the page without margins. Row selection and no in-place editing keep it
 * read-only.
 */
#include "PlayerPage.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "TextListModel.h"

namespace vimra::replayer {

ListPage::ListPage(COVPlayerView* view, std::vector<uint32_t> titleIds, int listId, QWidget* parent)
    : PlayerPage(parent), view_(view) {
  setProperty("ctrlId", 0);
  model_ = new TextListModel(std::move(titleIds), this);
  list_ = new QTableView(this);
  list_->setProperty("ctrlId", listId);
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
}

}  // namespace vimra::replayer
