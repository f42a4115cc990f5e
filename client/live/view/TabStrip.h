// The rules of the main view's tab strip (CGuiTabWnd) without widgets: the
// tabs in their order, which one is current, which windows show, the tab
// rectangles, clicks and the pop-out button. What the rules ask of the
// window (show or hide a tab's window, tell the main frame, lay the windows
// out again) goes through the effects the window sets.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PaneGeometry.h"

namespace vimra {

class TabStrip {
 public:
  using WindowId = uintptr_t;  // the window a tab holds, opaque here

  struct Tab {
    int menuId = 0;  // always 0: no tab has a context menu
    WindowId window = 0;
    std::string caption;
    int image = -1;  // kept, not drawn
    PaneRect rect;   // set by Layout
    uint32_t colour = 0;
    int value = 0;
  };

  struct Effects {
    std::function<void(WindowId, bool show)> showWindow;
    // WM_TAB_POPOUT for a tab being removed, handled before it goes.
    std::function<void(WindowId)> popOut;
    // WM_SCREEN_TAB_CHANGED (current, clicked), before the click selects.
    std::function<void(int current, int clicked)> tabChanged;
    // The tabs changed: lay the windows and the strip out again, repaint.
    std::function<void()> changed;
    // The parent window takes the clicked tab's caption as its text.
    std::function<void(const std::string&)> setParentText;
  };

  static constexpr int kStripHeight = 21;
  static constexpr int kImageWidth = 15;

  explicit TabStrip(Effects effects) : effects_(std::move(effects)) {}

  // Inserts at `position` (read as unsigned: -1 appends). The first tab's
  // window shows and it becomes current; later windows start hidden, and
  // the current tab stays current.
  void AddTab(WindowId window, const std::string& caption, int image, int position);
  // Removes every tab holding the window, telling the frame of each first.
  void RemoveTab(WindowId window);
  void RemoveTabAt(int index);
  // Takes the tab at index out without telling the frame (the current tab
  // moves as for RemoveTabAt).
  void DropTabAt(int index);
  int HasTab(WindowId window) const;
  // Index of the first tab holding the window, or -1.
  int IndexOf(WindowId window) const;
  // Makes the first tab holding the window (or the tab at index) current
  // without telling the frame; nothing when it already is.
  void ActivateTab(WindowId window);
  void SelectTabAt(int index);
  void SetTabCaption(int index, const std::string& caption);

  // A left or right click on the tab at index: the frame hears of it
  // (even for the current tab), then the tab becomes current.
  void ClickTab(int index);
  // The pop-out button: with exactly three tabs, the current one unless it
  // is the third goes out.
  void OnPopOutButton();

  // Tab rectangles for a client area, captions measured by `measure`.
  void Layout(const PaneRect& client, const std::function<int(const std::string&)>& measure);
  // The first tab whose rectangle holds the point, or -1.
  int TabAt(int x, int y) const;

  int Count() const { return static_cast<int>(tabs_.size()); }
  int Current() const { return current_; }
  const std::vector<Tab>& Tabs() const { return tabs_; }

  uint32_t tabColour = 0;
  int tabValue = 0;
  bool captionToParent = true;
  bool tabClicked = false;
  int stripPosition = 0;  // 0 top, 1 bottom

 private:
  void RemoveIndex(int index, bool tell);
  void SwitchTo(int index);
  void Changed() {
    if (effects_.changed) effects_.changed();
  }
  void Show(WindowId w, bool show) {
    if (effects_.showWindow) effects_.showWindow(w, show);
  }

  Effects effects_;
  std::vector<Tab> tabs_;
  int current_ = -1;
};

}  // namespace vimra
