#pragma once
// How the adverts configuration reads a member's value. A missing member is absent (its default
// applies); a present one is read from its text, so 30 and "30" read the same:
//   - whole numbers: an integer text, or a number with no fraction; clamped to 32 bits; anything
//     else (6.5, true, null, an object) reads 0;
//   - decimals: a number text; anything else, and NaN or infinities, read 0;
//   - booleans: false, 0, "0", "false", "no" (any case), null and the empty text read false;
//     anything else reads true.

#include <cstdint>
#include <string>

#include "data/KLJson.h"

namespace kl::AdsConfigValues {

// The value's text: a string as it is, null as "null", anything else as compact JSON.
std::string Text(const KLJson& value);
std::int32_t WholeNumber(const KLJson& value);
double Decimal(const KLJson& value);
bool Boolean(const KLJson& value);

}  // namespace kl::AdsConfigValues
