// The opening of a record download over the record-server protocol: the
// header {516, 100} and the request go out in two sends, and the server
// answers with a bare u32 file size (0: refused or missing), after which
// exactly that many bytes of the file follow on the same connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "OVSocket.h"

namespace vimra::replayer {

// On a connected socket: sends the request for `serverPath` (an entry's
// path, at most 255 UTF-16 units go out) and reads the size within
// timeoutMs. The size, or nothing when a send failed or the size did not
// arrive. The caller then reads the file's bytes from the socket.
std::optional<uint32_t> RequestRecordDownload(COVSocket& socket, uint32_t clientTag, const std::string& serverPath,
                                              uint32_t timeoutMs);

}  // namespace vimra::replayer
