/*
 * Implements the context's cross-thread accessors and the host-field splitter. Start-record words
 * and region-record words are read and written through std::atomic_ref, so threads can poll them
 * without a lock. SplitHostField turns a start record's host field into the context's host and
 * port.
 */
#include "ClientContext.h"

#include <atomic>
#include <cstring>

namespace vimra::vidlink {

namespace {
template <typename T>
std::atomic_ref<T> Ref(const T& field) {
  // The const_cast lets const readers load through atomic_ref; the guarantee holds only while
  // every thread reaches these fields through Ref.
  return std::atomic_ref<T>(const_cast<T&>(field));
}
}  // namespace

ClientContext::ClientContext() = default;
ClientContext::~ClientContext() = default;

int32_t ClientContext::Channel() const { return Ref(info.channel).load(); }
void ClientContext::SetChannel(int32_t channel) { Ref(info.channel).store(channel); }
int16_t ClientContext::View() const { return Ref(info.view).load(); }
void ClientContext::SetView(int16_t view) { Ref(info.view).store(view); }
OVNET_HWND ClientContext::VideoWnd() const { return Ref(info.videoWnd).load(); }
void ClientContext::SetVideoWnd(OVNET_HWND wnd) { Ref(info.videoWnd).store(wnd); }
uint8_t ClientContext::EnhanceMode() const { return Ref(info.enhanceMode).load(); }
void ClientContext::SetEnhanceMode(uint8_t mode) { Ref(info.enhanceMode).store(mode); }

// region must be 0..15; it is not checked here.
void ClientContext::StoreRegionRect(int region, const OVNET_MDRect& rect) {
  OVNET_MDRect& r = regionRecord.rect[region];
  Ref(r.left).store(rect.left);
  Ref(r.top).store(rect.top);
  Ref(r.right).store(rect.right);
  Ref(r.bottom).store(rect.bottom);
}

// Each word is stored on its own, so a concurrent reader may see a mix of old and new regions.
void ClientContext::StoreRegionRecord(const OVNET_MDInfo& record) {
  for (int i = 0; i < 16; ++i) {
    Ref(regionRecord.enable[i]).store(record.enable[i]);
    StoreRegionRect(i, record.rect[i]);
  }
}

OVNET_MDInfo ClientContext::LoadRegionRecord() const {
  OVNET_MDInfo out{};
  for (int i = 0; i < 16; ++i) {
    const OVNET_MDRect& r = regionRecord.rect[i];
    out.enable[i] = Ref(regionRecord.enable[i]).load();
    out.rect[i] = OVNET_MDRect{Ref(r.left).load(), Ref(r.top).load(), Ref(r.right).load(), Ref(r.bottom).load()};
  }
  return out;
}

bool SplitHostField(const char* field, char (&host)[kHostFieldMax + 1], uint16_t* port) {
  // Bounded by the record's field size, so a field without a NUL still ends.
  const size_t len = strnlen(field, sizeof(OVNET_ClientInfo::host));
  size_t hostLen = len;
  uint32_t value = 554;
  const char* colon = nullptr;
  // Scanning from the end splits at the last ':': "cam:8554" gives host "cam" and port 8554, and
  // "cam" keeps 554.
  for (size_t i = len; i-- > 0;) {
    if (field[i] == ':') {
      colon = field + i;
      break;
    }
  }
  if (colon) {
    hostLen = static_cast<size_t>(colon - field);
    const char* p = colon + 1;
    const char* end = field + len;
    if (p == end) return false;
    value = 0;
    for (; p < end; ++p) {
      if (*p < '0' || *p > '9') return false;
      value = value * 10 + static_cast<uint32_t>(*p - '0');
      // Checked per digit, so "70000" fails at 70000 before the value can overflow.
      if (value > 65535) return false;
    }
    if (value == 0) return false;
  }
  // ":80" fails here with an empty host.
  if (hostLen == 0 || hostLen > kHostFieldMax) return false;
  std::memcpy(host, field, hostLen);
  host[hostLen] = '\0';
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace vimra::vidlink
