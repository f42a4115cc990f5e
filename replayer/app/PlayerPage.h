// A page of the frame's two docking bars (work bar, file bar): a widget
// whose caption, the text of its tab, changes with its content; and the
// pages that hold one list.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

class QTableView;

namespace vimra::replayer {

class PlayerPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  const QString& Caption() const { return caption_; }

 signals:
  void captionChanged(const QString& caption);

 protected:
  void SetCaption(const QString& caption) {
    caption_ = caption;
    emit captionChanged(caption);
  }

 private:
  QString caption_;
};

class COVPlayerView;
class TextListModel;

// A page that is one list (control `listId`) filling it: rows selected
// whole, nothing edited in place, no row numbers.
class ListPage : public PlayerPage {
  Q_OBJECT
 public:
  TextListModel* Model() const { return model_; }
  QTableView* List() const { return list_; }

 protected:
  ListPage(COVPlayerView* view, std::vector<uint32_t> titleIds, int listId, QWidget* parent);

  COVPlayerView* const view_;
  TextListModel* model_;
  QTableView* list_;
};

}  // namespace vimra::replayer
