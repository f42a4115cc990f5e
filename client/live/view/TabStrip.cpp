/*
 * Keeps the tab strip's rules apart from any widget: tabs sit in a vector in display order, and
 * current_ holds the index of the current tab, or -1 when there is none. Every change runs through
 * AddTab, RemoveIndex or SwitchTo, which keep current_ pointing at the same tab and ask the window
 * to show or hide tab windows through Show. Each of them ends with Changed so the window lays
 * itself out again. Layout must run before TabAt, because TabAt only reads the rectangles Layout
 * stores.
 */
#include "TabStrip.h"

#include <algorithm>

namespace vimra {

void TabStrip::AddTab(WindowId window, const std::string& caption, int image, int position) {
  // Compared as unsigned numbers, so -1 appends and the initial -1 counts
  // as the largest index.
  const auto count = static_cast<unsigned>(tabs_.size());
  // Example: with two tabs, a position of 5 gives at = 2 and -1 also gives 2, so both append.
  const unsigned at = std::min(static_cast<unsigned>(position), count);
  Tab tab;
  tab.window = window;
  tab.caption = caption;
  tab.image = image;
  tab.colour = tabColour;
  tab.value = tabValue;
  tabs_.insert(tabs_.begin() + at, tab);
  // Only the first tab added to an empty strip is shown; any later window is hidden, so a window
  // added by mistake never covers the current one.
  Show(window, tabs_.size() == 1);
  // A current_ of -1 is the largest unsigned value and wraps to 0, so the first tab becomes
  // current. Example: with tabs A, B, current 1, inserting at 0 moves current_ to 2, which is
  // still B.
  if (static_cast<unsigned>(current_) >= at) current_ = static_cast<int>(static_cast<unsigned>(current_) + 1);
  Changed();
}

void TabStrip::RemoveIndex(int index, bool tell) {
  // The window is read before the frame is told, so the check below can see whether the tab at
  // index is still the same one.
  const WindowId window = tabs_[index].window;
  if (tell && effects_.popOut) effects_.popOut(window);
  // The frame's answer may have changed the tabs; the tab goes only when
  // it is still where it was.
  if (index >= Count() || tabs_[index].window != window) return;
  tabs_.erase(tabs_.begin() + index);
  if (tabs_.empty()) {
    // Nothing is current any more: the next tab added becomes current.
    current_ = -1;
  } else if (index == current_) {
    // The tab before the removed one takes over. Example: removing current tab 2 of 4 makes tab 1
    // current, and removing current tab 0 makes the old tab 1 (now at 0) current.
    current_ = std::max(index - 1, 0);
    Show(tabs_[current_].window, true);
  } else if (index < current_) {
    --current_;
  }
  Changed();
}

void TabStrip::RemoveTab(WindowId window) {
  for (int i = 0; i < Count(); ++i)
    if (tabs_[i].window == window) RemoveIndex(i, true);
}

void TabStrip::RemoveTabAt(int index) {
  if (index >= 0 && index < Count()) RemoveIndex(index, true);
}

void TabStrip::DropTabAt(int index) {
  if (index >= 0 && index < Count()) RemoveIndex(index, false);
}

int TabStrip::HasTab(WindowId window) const { return IndexOf(window) >= 0 ? 1 : 0; }

int TabStrip::IndexOf(WindowId window) const {
  for (int i = 0; i < Count(); ++i)
    if (tabs_[i].window == window) return i;
  return -1;
}

void TabStrip::SwitchTo(int index) {
  // A current_ of -1 is skipped, so nothing is hidden. The caller must pass a valid index.
  if (current_ >= 0 && current_ < Count()) Show(tabs_[current_].window, false);
  Show(tabs_[index].window, true);
  current_ = index;
  Changed();
}

void TabStrip::ActivateTab(WindowId window) {
  if (current_ >= 0 && current_ < Count() && tabs_[current_].window == window) return;
  for (int i = 0; i < Count(); ++i) {
    if (tabs_[i].window == window) {
      SwitchTo(i);
      return;
    }
  }
}

void TabStrip::SelectTabAt(int index) {
  if (index >= 0 && index < Count() && index != current_) SwitchTo(index);
}

void TabStrip::SetTabCaption(int index, const std::string& caption) {
  if (index < 0 || index >= Count()) return;
  tabs_[index].caption = caption;
  Changed();
}

void TabStrip::ClickTab(int index) {
  if (index < 0 || index >= Count()) return;
  // The frame hears of every click, including one on the current tab, and this happens before the
  // strip changes.
  if (effects_.tabChanged) effects_.tabChanged(current_, index);
  // The frame may have removed tabs meanwhile.
  if (index >= Count()) return;
  SelectTabAt(index);
  // The caption is passed on even when the tab already was current.
  if (captionToParent && effects_.setParentText) effects_.setParentText(tabs_[index].caption);
  tabClicked = true;
}

void TabStrip::OnPopOutButton() {
  if (Count() == 3 && current_ != 2) RemoveTabAt(current_);
}

void TabStrip::Layout(const PaneRect& client, const std::function<int(const std::string&)>& measure) {
  int nextX = 4;
  // Both strip positions give a height of 19: from y-1 to y+18 at the top, or from 3 to 22 pixels
  // above the client bottom.
  const int top = stripPosition == 0 ? client.y - 1 : client.y + client.height - 22;
  const int bottom = stripPosition == 0 ? client.y + 18 : client.y + client.height - 3;
  for (int i = 0; i < Count(); ++i) {
    const int w = measure(tabs_[i].caption) + kImageWidth + 16;
    // The current tab reaches 10 pixels further right, but nextX only advances by w, so it
    // overlaps its right neighbour. Example: a caption of 40 px gives w = 71; as the first tab it
    // runs from x 5 to 85 when current, or to 75 when not.
    const int right = nextX + w + (i == current_ ? 10 : 0);
    tabs_[i].rect = {nextX + 1, top, right - (nextX + 1), bottom - top};
    nextX += w;
  }
}

int TabStrip::TabAt(int x, int y) const {
  for (int i = 0; i < Count(); ++i)
    if (tabs_[i].rect.Contains(x, y)) return i;
  return -1;
}

}  // namespace vimra
