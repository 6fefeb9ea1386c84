#pragma once
// Small helpers of the store.

#include <string>

#include "data/IKLObjectSerializer.h"
#include "data/KLJson.h"
#include "platform/base/Result.h"
#include "store/CreditMap.h"

namespace kl {

class ShopUtils {
public:
    // Every entry of a, then every entry of b, each written by name: b's amount wins for a name
    // both hold, and the name keeps a's place.
    static CreditMap ConcatCredits(const CreditMap& a, const CreditMap& b) {
        CreditMap joined = a;
        for (const auto& [name, amount] : b) joined.Set(name, amount);
        return joined;
    }

    // The JSON document saved under the key: null when nothing (or "null") is saved, a failure
    // when the text does not read as JSON.
    static base::Result<KLJson> ReadSavedJson(IKLObjectSerializer& serializer, const std::string& key) {
        std::optional<std::string> text = serializer.LoadText(key);
        if (!text) return KLJson();
        KLJson document = KLJson::parse(*text, nullptr, false);
        if (document.is_discarded()) return base::Fail("the saved " + key + " is not JSON");
        return document;
    }
};

}  // namespace kl
