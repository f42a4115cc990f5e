// The map store with its tree: loading, the tree's requests, deletion and
// what a deleted device leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "CDragIcon.h"
#include "EmapFixture.h"
#include "LangPack.h"
#include "MapRules.h"

namespace vimra::emap {
namespace {

namespace fs = std::filesystem;
using test::EmapTest;
using test::L;

class MapStoreTest : public EmapTest {};

// An empty EMapInfo table loads as an empty tree with no map shown and no message. The first map
// added then takes id 1, and with no parent it sits at the top level (parentId 0).
TEST_F(MapStoreTest, AnEmptyTableGivesAnEmptyTreeAndTheFirstMapGetsIdOne) {
  Load();
  EXPECT_EQ(tree_->topLevelItemCount(), 0);
  EXPECT_EQ(view_->CurrentMap(), nullptr);
  EXPECT_TRUE(messages_.empty());

  const std::string plan = MakePicture(home_.file("plan.jpg"), 300, 200);
  // The second argument false adds a new map. Passing true, as in the test further down, replaces
  // the picture of the right-clicked map.
  tree_->TakePictureFile(plan, false);  // no item right-clicked: a top-level map
  ASSERT_EQ(store_->Maps().size(), 1u);
  EXPECT_EQ(store_->Maps()[0]->id, 1u);
  EXPECT_EQ(store_->Maps()[0]->parentId, 0u);
  EXPECT_EQ(TreeLines(), std::vector<std::string>{"plan"});
}

// The rows are written child first, 9 under 5 under 3, yet they still load as three nested levels.
TEST_F(MapStoreTest, ThreeLevelsLoadAsATreeAndANewMapTakesTheNextId) {
  // Rows come ordered by ParentID, whatever order they were written in.
  AddMapRow(9, 5, "nine.jpg", "Floor 2");
  AddMapRow(3, 0, "three.jpg", "Site");
  AddMapRow(5, 3, "five.jpg", "Building");
  Load();
  EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Site", "  Building", "    Floor 2"}));
  // After loading, the counter holds the highest loaded id, 9, so the next map added takes id 10,
  // as checked below.
  EXPECT_EQ(store_->IdCounter(), 9u);

  // Add plan.jpg on the right-clicked "Building".
  tree_->resize(300, 300);
  tree_->show();
  tree_->RightClickAt(ItemPoint(5), /*menu=*/false);
  EXPECT_EQ(view_->CurrentMap(), store_->FindMap(5));  // the right click shows the map first
  const std::string plan = MakePicture(home_.file("plan.jpg"), 320, 240);
  tree_->TakePictureFile(plan, false);

  {
    // The new map takes the next id, 10, and its parent is the right-clicked Building (5). Its
    // given name is the file's stem, and the picture is copied into the Map folder under its
    // generated name.
    const EMapRecord* added = store_->FindMap(10);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parentId, 5u);
    EXPECT_EQ(added->giveName, "plan");
    EXPECT_EQ(added->orgName, "2a3f1c-41e3.jpg");  // tick, random, extension
    EXPECT_TRUE(fs::exists(home_.file("Map/2a3f1c-41e3.jpg")));
    EXPECT_EQ(view_->CurrentMap(), added);
    EXPECT_EQ(view_->PictureWidth(), 320);
    EXPECT_EQ(CMapTree::MapIdOf(tree_->currentItem()), 10u);
  }
  EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Site", "  Building", "    Floor 2", "    plan"}));
  EXPECT_EQ(Rows("SELECT * FROM [EMapInfo] WHERE [ID] = ? AND [ParentID] = ? AND [OrgName] = ? AND [GiveName] = ?",
                 {10, 5, "2a3f1c-41e3.jpg", "plan"}),
            1);
  // The log entry for an added map ends with the picture's full file name, "plan.jpg", not the
  // given name.
  EXPECT_EQ(log_, std::vector<std::string>{L(154) + "|" + L(154) + L(130) + "plan.jpg"});
}

// Id 4 names no loaded map, so the view stays empty and no tree item is selected.
TEST_F(MapStoreTest, TheRememberedMapOpensWithItsZoomAndAStaleOneShowsNone) {
  MakePicture(home_.file("Map/three.jpg"), 200, 100);
  AddMapRow(3, 0, "three.jpg", "Site");
  AddIconRow(3, 7, 100, 50, "Gate");
  test::WriteFile(home_.file("config.ini"), "[EMAP]\nshow map id=4\nmap state=1025\n");
  Load();
  EXPECT_EQ(view_->CurrentMap(), nullptr);
  EXPECT_EQ(tree_->currentItem(), nullptr);

  store_->FreeMaps();
  tree_->clear();
  // State: shown, zoom set, 20 tenths.
  test::WriteFile(home_.file("config.ini"),
                  "[EMAP]\nshow map id=3\nmap state=" + std::to_string(1 | 4 | (20 << 8)) + "\n");
  Load();
  EMapRecord* site = store_->FindMap(3);
  ASSERT_EQ(view_->CurrentMap(), site);
  EXPECT_TRUE(view_->IsZoomed());
  EXPECT_EQ(view_->PictureWidth(), 400);
  EXPECT_EQ(view_->PictureHeight(), 200);
  EXPECT_EQ(CMapTree::MapIdOf(tree_->currentItem()), 3u);
  // The icon stands where it was stored, shown with its label.
  CDragIcon* gate = DragIconOf(*site->icons.at(7));
  ASSERT_NE(gate, nullptr);
  // The loaded zoom does not move the icon: it stands at the stored 100,50, not at the 218,118
  // that ZoomInPoint gives.
  EXPECT_EQ(gate->pos(), QPoint(100, 50));
  EXPECT_FALSE(gate->isHidden());
  EXPECT_FALSE(gate->Label()->isHidden());
}

// Each rejected file gets a message box and sends nothing to the store.
TEST_F(MapStoreTest, PictureFilesAreCheckedBeforeAnythingIsSent) {
  AddMapRow(3, 0, "three.jpg", "Site");
  MakePicture(home_.file("Map/three.jpg"), 200, 100);
  Load();
  tree_->resize(300, 300);
  tree_->show();
  const std::string long59 = MakePicture(home_.file(std::string(55, 'p') + ".jpg"), 50, 40);
  const std::string jpeg = MakePicture(home_.file("plan.jpeg"), 50, 40);

  tree_->RightClickAt(ItemPoint(3), false);
  sent_.clear();
  // A 59-character name is over the add limit (134). A .jpeg file is refused both when adding and
  // when replacing (135).
  tree_->TakePictureFile(long59, false);
  tree_->TakePictureFile(jpeg, false);
  tree_->TakePictureFile(jpeg, true);
  EXPECT_EQ(messages_, (std::vector<std::string>{L(134), L(135), L(135)}));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(store_->Maps().size(), 1u);

  // The same long name replaces a picture: the new copy is used, the old file goes.
  tree_->TakePictureFile(long59, true);
  // The same long name passes as a replacement, because the reload limit is larger. It sends
  // exactly one WM_MAP_RELOAD.
  EXPECT_EQ(sent_, std::vector<uint32_t>{WM_MAP_RELOAD});
  EMapRecord* site = store_->FindMap(3);
  EXPECT_EQ(site->orgName, "2a3f1c-41e3.jpg");
  EXPECT_TRUE(fs::exists(home_.file("Map/2a3f1c-41e3.jpg")));
  EXPECT_FALSE(fs::exists(home_.file("Map/three.jpg")));
  EXPECT_EQ(view_->PictureWidth(), 50);
  EXPECT_EQ(Rows("SELECT * FROM [EMapInfo] WHERE [ID] = 3 AND [OrgName] = ?", {"2a3f1c-41e3.jpg"}), 1);
  // For a replaced picture, the log ends with a space and the map's given name.
  EXPECT_EQ(log_.back(), L(186) + "|" + L(186) + L(130) + " Site");

  // Without a right-clicked item there is nothing to replace.
  tree_->RightClickAt(QPoint(5, 290), false);
  // sent_ is cleared so that the check below sees only this call. The click at (5, 290) lies below
  // the single item, so no item is right-clicked.
  sent_.clear();
  tree_->TakePictureFile(long59, true);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(MapStoreTest, DeletingAMapTakesEverythingBelowItButNoSibling) {
  // Site(1): Building(2) with Floor(4), Yard(3); Other(5) beside Site.
  for (auto [id, parent, name] :
       {std::tuple{1u, 0u, "Site"}, std::tuple{2u, 1u, "Building"}, std::tuple{3u, 1u, "Yard"},
        std::tuple{4u, 2u, "Floor"}, std::tuple{5u, 0u, "Other"}}) {
    const std::string org = std::to_string(id) + ".jpg";
    MakePicture(home_.file("Map/" + org), 100, 80);
    AddMapRow(id, parent, org, name);
  }
  AddIconRow(4, 70, 10, 10, "Hall");
  AddIconRow(1, 71, 10, 10, "Gate");
  AddIconRow(5, 72, 10, 10, "Lane");
  Load();
  tree_->resize(300, 300);
  tree_->show();
  tree_->RightClickAt(ItemPoint(4), false);  // shows Floor
  ASSERT_EQ(view_->CurrentMap(), store_->FindMap(4));

  // Site (1) is the map to delete, while the view is switched to Floor (4). The deletion therefore
  // has to empty the view as well.
  tree_->RightClickAt(ItemPoint(1), false);
  store_->OnMapSelect(4);  // the shown map is one of those deleted
  QPointer<CDragIcon> hall = DragIconOf(*store_->FindMap(4)->icons.at(70));
  // An answer of 0 declines the confirmation, so all five maps remain.
  answer_ = 0;
  tree_->OnDeleteMap();  // cancelled
  EXPECT_EQ(store_->Maps().size(), 5u);
  answer_ = 1;
  tree_->OnDeleteMap();
  // A confirmed deletion ends with message 238.
  EXPECT_EQ(messages_.back(), L(238));

  ASSERT_EQ(store_->Maps().size(), 1u);
  EXPECT_EQ(store_->Maps()[0]->id, 5u);
  EXPECT_EQ(TreeLines(), std::vector<std::string>{"Other"});
  // One map row and one icon row remain: Other and its icon for device 72. Both the Gate row on
  // Site and the Hall row on Floor are gone.
  EXPECT_EQ(Rows("SELECT * FROM [EMapInfo]"), 1);
  EXPECT_EQ(Rows("SELECT * FROM [EMapElementInfo]"), 1);
  EXPECT_EQ(IconRows(5).size(), 1u);
  for (int id : {1, 2, 3, 4}) EXPECT_FALSE(fs::exists(home_.file("Map/" + std::to_string(id) + ".jpg"))) << id;
  EXPECT_TRUE(fs::exists(home_.file("Map/5.jpg")));
  EXPECT_TRUE(hall.isNull());
  // The view showed Floor: it is empty now.
  EXPECT_EQ(view_->CurrentMap(), nullptr);
  EXPECT_EQ(view_->PictureWidth(), 0);
  // Deepest first, a map's later siblings before it.
  const std::string d = L(156), e = L(130);
  EXPECT_EQ(log_, (std::vector<std::string>{d + "|" + d + e + " Floor", d + "|" + d + e + " Yard",
                                            d + "|" + d + e + " Building", d + "|" + d + e + " Site"}));
}

// Deleting device 7 removes its icon window, its map lookup and its database row. Device 8's icon
// on the same map stays.
TEST_F(MapStoreTest, ADeletedDeviceLeavesNoIconBehind) {
  AddMapRow(1, 0, "1.jpg", "Site");
  AddMapRow(2, 0, "2.jpg", "Yard");
  AddIconRow(2, 7, 10, 10, "Gate");
  AddIconRow(2, 8, 60, 10, "Hall");
  Load();
  QPointer<CDragIcon> gate = DragIconOf(*store_->FindMap(2)->icons.at(7));
  ASSERT_FALSE(gate.isNull());
  EXPECT_EQ(store_->FindMapOfDevice(7), store_->FindMap(2));

  store_->DeleteMapIconsOfDevice(7);
  EXPECT_TRUE(gate.isNull());
  EXPECT_EQ(store_->FindMapOfDevice(7), nullptr);
  EXPECT_EQ(store_->FindMap(2)->icons.size(), 1u);
  EXPECT_EQ(Rows("SELECT * FROM [EMapElementInfo] WHERE [LinkObjID] = 7"), 0);
  EXPECT_EQ(Rows("SELECT * FROM [EMapElementInfo] WHERE [LinkObjID] = 8"), 1);
}

// The stored name "../secret.jpg" is not a plain file name, so no path is built from it. The map
// is still listed and shown, but with no picture, and deleting the map leaves the outside file in
// place.
TEST_F(MapStoreTest, AStoredPictureNameNeverReachesOutsideTheMapsFolder) {
  const std::string outside = MakePicture(home_.file("secret.jpg"), 60, 40);
  AddMapRow(1, 0, "../secret.jpg", "Imported");
  test::WriteFile(home_.file("config.ini"), "[EMAP]\nshow map id=1\n");
  Load();
  EXPECT_EQ(view_->CurrentMap(), store_->FindMap(1));
  EXPECT_EQ(view_->PictureWidth(), 0);  // not loaded
  store_->OnMapDelete(1);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(store_->Maps().empty());
}

// The edited text becomes the item's text, the map's given name and the GiveName column. The log
// entry ends with a space, L(130) and the new name.
TEST_F(MapStoreTest, RenamingKeepsTheTextLeftInTheEditBox) {
  AddMapRow(1, 0, "1.jpg", "Site");
  Load();
  QTreeWidgetItem* item = tree_->topLevelItem(0);
  tree_->OnEndLabelEdit(item, "North gate");
  EXPECT_EQ(item->text(0), "North gate");
  EXPECT_EQ(store_->FindMap(1)->giveName, "North gate");
  EXPECT_EQ(Rows("SELECT * FROM [EMapInfo] WHERE [GiveName] = ?", {"North gate"}), 1);
  EXPECT_EQ(log_.back(), L(187) + "|" + L(187) + " " + L(130) + "North gate");
}

}  // namespace
}  // namespace vimra::emap
