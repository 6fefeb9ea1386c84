#pragma once
// Developer hooks for the debug overlay: the credit wallet's and the ads module's developer views.
// Either may be null while its module does not exist.

#include <memory>

namespace kl {

class IDevCredits;
class IDevAds;

class DevTools {
public:
    DevTools(std::shared_ptr<IDevCredits> credits, std::shared_ptr<IDevAds> ads)
        : credits_(std::move(credits)), ads_(std::move(ads)) {}

    IDevCredits* Credits() const { return credits_.get(); }
    IDevAds* Ads() const { return ads_.get(); }

private:
    std::shared_ptr<IDevCredits> credits_;
    std::shared_ptr<IDevAds> ads_;
};

}  // namespace kl
