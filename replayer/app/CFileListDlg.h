// The result list page (dialog 134): the records a query or search found,
// in six columns (file name, channel, type, start, end, size). A double
// click plays a local record or downloads a remote one; a row dragged onto
// a pane plays there; a click on a column title sorts by it.
// User-interface thread only.
#pragma once

#include "PlayerPage.h"
#include "RecordProtocol.h"

namespace vimra::replayer {

class COVPlayerView;

class CFileListDlg : public ListPage {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 134;
  static constexpr int kListId = 1000;

  CFileListDlg(COVPlayerView* view, QWidget* parent = nullptr);

  // Between the start and the end of a query the list does not redraw.
  void BeginQuery();
  void EndQuery();
  void AddRow(const records::RecFileEntry& entry);
  void Clear();
  // "File list" or "File list: <count>".
  void UpdateCaption();
  void Retranslate();
  void OpenRow(int row);  // the double click

  int Count() const;
  // The entry of a row as the list keeps it.
  records::RecFileEntry Entry(int row) const;
};

// The texts of a result row's six columns.
QStringList ResultRowTexts(const records::RecFileEntry& entry);

}  // namespace vimra::replayer
