#pragma once
// Makes the social-network module over the social analytics, wired to the hub.

#include <memory>

#include "accounts/KLSocial.h"

namespace kl {

class KLSocialFactory {
public:
    // Throws ArgumentNullException("socialAnalytics").
    static std::shared_ptr<KLSocial> Create(std::shared_ptr<ISocialAnalytics> socialAnalytics);
};

}  // namespace kl
