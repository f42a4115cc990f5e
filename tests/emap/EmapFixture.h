// The map store, tree and view over a fresh system database, with the
// frame's part played by the fixture: devices in a map of their own, the
// operation log rows kept, full screen counted. The skin the client ships
// lies in the program folder, and pictures are made on the fly.
#pragma once

#include <QImage>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CElectroMapView.h"
#include "CIDevice.h"
#include "CMapTree.h"
#include "FrameFixture.h"
#include "LangPack.h"
#include "Database.h"
#include "MapStore.h"
#include "Profile.h"
#include "Skin.h"

namespace vimra::test {

// A text of the language pack, as the map's windows show it.
inline std::string L(uint32_t id) { return lang::GetLangString(id); }

// The fixture is host to both the map store and the map view, so calls the store or view makes on
// the frame land in the methods below.
class EmapTest : public FrameDbTest, public emap::IMapStoreHost, public emap::IMapViewHost {
 protected:
  void SetUp() override {
    FrameDbTest::SetUp();
    InitSkin(0);
    std::filesystem::create_directories(home_.file("Map"));
    store_ = std::make_unique<emap::MapStore>(*this);
    uint32_t n = 0;
    // A constant tick and a random source that counts up from a fixed start make the values the
    // store generates repeatable.
    store_->tick = [] { return 0x2a3f1cu; };
    store_->random = [n]() mutable { return 0x41e3u + n++; };
    tree_ = std::make_unique<emap::CMapTree>();
    // The tree's messages go straight to the store's handlers, and every message id is recorded in
    // sent_.
    tree_->SetSender([this](uint32_t msg, uintptr_t wParam, intptr_t lParam) -> intptr_t {
      sent_.push_back(msg);
      // lParam carries a string pointer; it is read only for add, reload and rename.
      const auto* text = reinterpret_cast<const std::string*>(lParam);
      switch (msg) {
        case emap::WM_MAP_ADD: return store_->OnMapAdd(static_cast<uint32_t>(wParam), *text);
        case emap::WM_MAP_DELETE: return store_->OnMapDelete(static_cast<uint32_t>(wParam));
        case emap::WM_MAP_RELOAD: return store_->OnMapReload(static_cast<uint32_t>(wParam), *text);
        case emap::WM_MAP_RENAME: return store_->OnMapRename(static_cast<uint32_t>(wParam), *text);
        case emap::WM_MAP_SELECT: return store_->OnMapSelect(static_cast<uint32_t>(wParam));
      }
      // Messages the switch does not handle are answered with 0.
      return 0;
    });
    view_ = std::make_unique<emap::CElectroMapView>(*this);
    // The view needs a definite size before maps are shown in it.
    view_->resize(600, 400);
  }
  void TearDown() override {
    // The store frees its maps while the view and tree still exist; the base teardown runs last.
    store_->FreeMaps();
    view_.reset();
    tree_.reset();
    FrameDbTest::TearDown();
  }

  // ---- IMapStoreHost
  void ShowMessage(const std::string& text) override { AppMessageBox(text); }
  void LogOperation(const std::string& operation, const std::string& detail) override {
    // Each log entry is the operation and its detail joined by '|'.
    log_.push_back(operation + "|" + detail);
  }
  void TreeInsert(emap::EMapRecord* map, emap::EMapRecord* parent, bool select) override {
    tree_->InsertMap(map, parent, select);
  }
  void TreeRemove(emap::EMapRecord* map) override { tree_->RemoveMap(map); }
  void ShowMap(emap::EMapRecord* map, bool onlyIfNotShown, bool keepIconsInside) override {
    view_->ShowMap(map, onlyIfNotShown, keepIconsInside);
  }
  void LoadMapIcons(emap::EMapRecord* map) override { view_->LoadMapIcons(map); }
  void ForgetMap(emap::EMapRecord* map) override { view_->ForgetMap(map); }

  // ---- IMapViewHost
  emap::EMapRecord* FindMapOfDevice(uint32_t deviceId) override { return store_->FindMapOfDevice(deviceId); }
  CIDevice* GetDevice(uint32_t deviceId) override {
    auto it = devices_.find(deviceId);
    return it == devices_.end() ? nullptr : it->second.get();
  }
  std::string GetDeviceName(uint32_t deviceId) override {
    CIDevice* d = GetDevice(deviceId);
    return d ? d->GetName() : std::string();
  }
  // Popup requests are only recorded; returning null means no widget is shown.
  QWidget* DevicePopup(uint32_t deviceId) override {
    popups_.push_back(deviceId);
    return nullptr;
  }
  // Enter and leave cancel each other out, so a balanced session leaves the count at 0.
  void EnterFullScreen(QWidget*) override { ++fullScreen_; }
  void LeaveFullScreen(QWidget*) override { --fullScreen_; }

  // ---- helpers
  void AddDevice(uint32_t id, const std::string& name, int32_t type) {
    DeviceInfo info;
    info.ID = id;
    info.Name = name;
    info.Type = type;
    // Every device is made a CIPCamera, with the type given both in the info and through SetType.
    auto device = std::make_unique<CIPCamera>(info);
    device->SetType(type);
    devices_[id] = std::move(device);
  }
  // A picture file of the size, in one colour (BMP, JPG or GIF by its name).
  std::string MakePicture(const std::string& path, int w, int h, QColor color = QColor(0xe8, 0xe0, 0xc8)) {
    // QImage::save picks the file format from the extension; the EXPECT catches a path or format
    // it cannot write.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  void AddMapRow(uint32_t id, uint32_t parent, const std::string& org, const std::string& name) {
    // The map row is written directly into EMapInfo, and exactly one row must be affected.
    ASSERT_EQ(db::ExecSql(db::SystemDb(),
                          "INSERT INTO [EMapInfo] ([ID], [ParentID], [OrgName], [GiveName]) VALUES (?, ?, ?, ?)",
                          {id, parent, org, name}),
              1);
  }
  void AddIconRow(uint32_t map, uint32_t device, int x, int y, const std::string& name) {
    emap::EMapElementRecord r;
    r.ParentMapID = map;
    r.LinkObjID = device;
    r.CX = x;
    r.CY = y;
    r.IocnName = name;
    ASSERT_EQ(emap::InsertIconRow(r), 1);
  }
  // Returns -1 when the query cannot be opened, so a bad query is told apart from an empty result.
  static int Rows(const std::string& sql, const db::SqlParams& params = {}) {
    db::Recordset rs;
    if (!db::OpenRecordset(rs, db::SystemDb(), sql, params)) return -1;
    return static_cast<int>(rs.RecordCount());
  }
  static std::vector<emap::EMapElementRecord> IconRows(uint32_t map) {
    std::vector<emap::EMapElementRecord> rows;
    emap::ReadIconRows(map, &rows);
    return rows;
  }
  void Load() {
    // Maps are loaded before the tree is built from them.
    store_->LoadMaps();
    store_->BuildMapTree();
  }
  // The labels of the tree, depth first, each indented by its depth.
  std::vector<std::string> TreeLines() const {
    std::vector<std::string> out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      // Each depth adds two spaces, so a child of a top-level map reads "  name".
      out.push_back(std::string(depth * 2, ' ') + item->text(0).toStdString());
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) walk(tree_->topLevelItem(i), 0);
    return out;
  }
  QPoint ItemPoint(uint32_t mapId) const {
    // Only the first top-level item is searched; a map not found gives (-1, -1).
    QTreeWidgetItem* item = tree_->FindMapTreeItem(tree_->topLevelItem(0), mapId);
    return item ? tree_->visualItemRect(item).center() : QPoint(-1, -1);
  }

  std::unique_ptr<emap::MapStore> store_;
  std::unique_ptr<emap::CMapTree> tree_;
  std::unique_ptr<emap::CElectroMapView> view_;
  std::map<uint32_t, std::unique_ptr<CIDevice>> devices_;
  std::vector<std::string> log_;
  std::vector<uint32_t> sent_;
  std::vector<uint32_t> popups_;
  int fullScreen_ = 0;
};

}  // namespace vimra::test
