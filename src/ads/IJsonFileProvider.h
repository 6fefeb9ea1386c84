#pragma once
// Where the adverts configuration's text comes from: the studio server, or a text shipped with
// the game or built into it.

#include <functional>
#include <optional>
#include <string>

namespace kl {

class IJsonFileProvider {
public:
    using Callback = std::function<void(const std::optional<std::string>& text)>;
    virtual ~IJsonFileProvider() = default;
    // The callback runs once, on the main thread, with the text or none.
    virtual void GetJsonContent(Callback callback, const std::string& folderPath) = 0;
};

}  // namespace kl
