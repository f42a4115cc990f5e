// The electronic maps in memory and in the system database: the map records
// with their icons, the id counter, loading at start-up with the map shown
// at the last exit, and what the map tree asks for (add, re-picture, rename,
// delete, show). Pictures are files of the program folder's Map/ folder.
//
// The store owns the records and their icons; the tree and the view only
// show them. What it needs of the windows (message boxes, the operation
// log, the tree's items, the view) goes through IMapStoreHost, so tests
// drive it without windows.
//
// User-interface thread only (the system database connection is that
// thread's).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTreeWidgetItem;

namespace vimra::emap {

// What a map's icon needs of its window; the window goes with the icon.
class IIconWindow {
 public:
  virtual ~IIconWindow() = default;
};

// One icon row of table EMapElementInfo.
struct EMapElementRecord {
  int32_t CX = 0;
  int32_t CY = 0;
  uint32_t IconType = 1;
  uint32_t ParentMapID = 0;
  uint32_t LinkObjID = 0;
  int32_t Is_ShowName = 1;
  uint32_t TextRGB = 0x0000FF;  // 0x00BBGGRR
  std::string IocnName;
  std::string Describe;
};

// A device's icon on a map: its row's values as the view keeps them, and
// its window (none in tests of the store).
struct MapIcon {
  std::string description;
  int32_t x = 0, y = 0;  // content position of the top-left corner
  int32_t showName = 1;
  uint32_t iconType = 1;
  uint32_t deviceId = 0;
  std::string label;
  uint32_t labelColor = 0x0000FF;  // 0x00BBGGRR
  uint32_t mapId = 0;
  std::unique_ptr<IIconWindow> window;

  EMapElementRecord ToRecord() const;
};

struct EMapRecord {
  uint32_t state = 0;  // MapRules.h: shown bit, zoom
  uint32_t parentId = 0;
  std::string giveName;
  std::string orgName;
  uint32_t id = 0;
  QTreeWidgetItem* treeItem = nullptr;                 // none: the map is not in the tree
  std::map<uint32_t, std::unique_ptr<MapIcon>> icons;  // by device ID
};

// ---- icon rows ------------------------------------------------------------------
// Rows of the map; false when they cannot be read.
bool ReadIconRows(uint32_t mapId, std::vector<EMapElementRecord>* rows);
int InsertIconRow(const EMapElementRecord& r);
// The row of r.LinkObjID, all nine columns.
int UpdateIconRow(const EMapElementRecord& r);
int DeleteIconRowsOfDevice(uint32_t deviceId);

class IMapStoreHost {
 public:
  virtual ~IMapStoreHost() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // One operation log row of the current user, now.
  virtual void LogOperation(const std::string& operation, const std::string& detail) = 0;
  // The tree: an item for the map as the last root item (parent null) or
  // as the parent's last child (the parent expanded), kept in the record;
  // selected when asked. Removing deletes the record's item.
  virtual void TreeInsert(EMapRecord* map, EMapRecord* parent, bool select) = 0;
  virtual void TreeRemove(EMapRecord* map) = 0;
  // The view (CElectroMapView).
  virtual void ShowMap(EMapRecord* map, bool onlyIfNotShown, bool keepIconsInside) = 0;
  virtual void LoadMapIcons(EMapRecord* map) = 0;
  // The view drops its picture and forgets the map when it shows it.
  virtual void ForgetMap(EMapRecord* map) = 0;
};

class MapStore {
 public:
  explicit MapStore(IMapStoreHost& host);
  ~MapStore();

  // Clock and random source of new picture names (tests set them).
  std::function<uint32_t()> tick;
  std::function<uint32_t()> random;

  // Start-up: every map with its icons; then the map of config.ini [EMAP]
  // "show map id" is shown with "map state".
  void LoadMaps();
  // The tree's items of every map whose parent has one, in list order.
  void BuildMapTree();

  // The tree's requests: 1 done, 0 nothing done. A map id of 0 (or of no
  // map) asks for nothing, except adding, where it makes a top-level map.
  int OnMapAdd(uint32_t parentId, const std::string& path);
  int OnMapDelete(uint32_t mapId);
  int OnMapReload(uint32_t mapId, const std::string& path);
  int OnMapRename(uint32_t mapId, const std::string& name);
  int OnMapSelect(uint32_t mapId);

  // Copies the file into Map/ under the name; never over an existing file.
  bool CopyMapPicture(const std::string& source, const std::string& newName);
  // The map with its tree subtree; withFollowingSiblings also takes the
  // siblings after it.
  void DeleteMap(EMapRecord* map, bool withFollowingSiblings);
  void DeleteMapIconsOfDevice(uint32_t deviceId);
  EMapRecord* FindMapOfDevice(uint32_t deviceId) const;
  EMapRecord* FindMap(uint32_t id) const;
  void FreeMaps();

  const std::vector<std::unique_ptr<EMapRecord>>& Maps() const { return maps_; }
  uint32_t IdCounter() const { return idCounter_; }

 private:
  std::string NewPictureName(const std::string& extension);
  // The maps in the tree under `parent`, in tree order.
  std::vector<EMapRecord*> TreeChildren(const EMapRecord* parent) const;
  void DeleteSiblingsFrom(const std::vector<EMapRecord*>& siblings, size_t index);
  void DeleteOne(EMapRecord* map);

  IMapStoreHost& host_;
  std::vector<std::unique_ptr<EMapRecord>> maps_;  // load order, then creation
  uint32_t idCounter_ = 0;                         // g_mapIdCounter
};

}  // namespace vimra::emap
