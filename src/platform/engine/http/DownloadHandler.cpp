/*
 * Supplies the empty byte view for handlers that keep no body, and the memory buffer's
 * size-limited collection of the pieces it is given.
 */
#include "platform/engine/http/DownloadHandler.h"

namespace engine {

const std::vector<std::uint8_t>& IDownloadHandler::Data() const {
    // Static because a reference is returned: it has to outlive the call.
    static const std::vector<std::uint8_t> none;
    return none;
}

void DownloadHandlerBuffer::OnResponseStart(long, std::int64_t contentLength) {
    // The announced length is the server's word: reserve only a bounded amount up front.
    constexpr std::int64_t RESERVE_LIMIT = 16 * 1024 * 1024;
    data_.clear();
    if (contentLength > 0 && contentLength <= RESERVE_LIMIT &&
        (maxBytes_ == 0 || static_cast<std::uint64_t>(contentLength) <= maxBytes_)) {
        data_.reserve(static_cast<std::size_t>(contentLength));
    }
}

bool DownloadHandlerBuffer::OnData(const std::uint8_t* data, std::size_t size) {
    // Checked before the insert, so a refused piece leaves data_ as it was.
    if (maxBytes_ != 0 && data_.size() + size > maxBytes_) return false;
    data_.insert(data_.end(), data, data + size);
    return true;
}

std::string DownloadHandlerBuffer::FailureText() const {
    return "response body larger than " + std::to_string(maxBytes_) + " bytes";
}

}  // namespace engine
