// The downloaded page (dialog 175): the record files of the download folder
// with their sizes (control 1024). A double click plays one; its menu
// deletes the chosen files or all of them (a file in use stays, and the
// page says so).
// User-interface thread only.
#pragma once

#include <string>

#include "PlayerPage.h"

namespace vimra::replayer {

class COVPlayerView;

class CDownLoadedDlg : public ListPage {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 175;
  static constexpr int kListId = 1024;

  CDownLoadedDlg(COVPlayerView* view, QWidget* parent = nullptr);

  // Lists the folder anew.
  void SetFolder(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  // A finished download (1226).
  void AddFile(uint64_t size, const std::string& localPath);
  void OpenRow(int row);
  // Deletes the chosen rows' files, or every row's after asking.
  void DeleteSelected();
  void DeleteAll();
  void UpdateCaption();
  void Retranslate();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void DeleteRows(std::vector<int> rows, bool oneChosen);

  std::string folder_;
};

}  // namespace vimra::replayer
