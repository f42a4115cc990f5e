/*
 * Opens a record download with two blocking sends, the header and then the encoded request,
 * followed by a blocking read of the four-byte size.
 */
#include "RecordDownload.h"

#include "ByteOrder.h"
#include "RecordProtocol.h"

namespace vimra::replayer {

std::optional<uint32_t> RequestRecordDownload(COVSocket& socket, uint32_t clientTag, const std::string& serverPath,
                                              uint32_t timeoutMs) {
  const auto header =
      records::EncodeRecMsgHeader({static_cast<uint32_t>(records::kRecDownloadRequestSize), records::REC_CMD_DOWNLOAD});
  // A short send of either part ends with no size, and the socket is left to the caller.
  if (socket.BlockSend(header.data(), static_cast<int>(header.size())) != static_cast<int>(header.size()))
    return std::nullopt;
  const auto request = records::EncodeRecDownloadRequest({clientTag, serverPath});
  if (socket.BlockSend(request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
    return std::nullopt;
  uint8_t size[4];
  if (socket.BlockRecv(size, sizeof size, timeoutMs) != sizeof size) return std::nullopt;
  return GetLe32(size);
}

}  // namespace vimra::replayer
