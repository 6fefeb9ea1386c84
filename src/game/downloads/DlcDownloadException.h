#pragma once
// A content-pack step in which at least one pack could not be obtained.

#include <stdexcept>

namespace game {

class DlcDownloadException : public std::runtime_error {
public:
    DlcDownloadException() : std::runtime_error("Exception of type 'DlcDownloadException' was thrown.") {}
};

}  // namespace game
