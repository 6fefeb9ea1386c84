#pragma once
// The base of data assets that an import step fills (the sticker data asset): an engine data
// asset with a number.

#include <cstdint>

#include "platform/engine/Object.h"

namespace kl {

class ImportableDataAsset : public engine::Object {
public:
    std::int32_t Id = 0;
};

}  // namespace kl
