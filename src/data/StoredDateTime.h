#pragma once
// The text form in which date-times are stored (preferences, objects, save headers, columns):
// "yyyy-MM-ddTHH:mm:ss[.FFFFFFF][K]". The fraction keeps up to seven digits without trailing
// zeros (no point when it is zero); K is "Z" for UTC, "+hh:mm"/"-hh:mm" for local, nothing for
// unspecified. Reading gives back the same instant and kind.

#include <optional>
#include <string>
#include <string_view>

#include "frame/DateTime.h"

namespace kl {

std::string DateTimeToStoredText(const DateTime& value);
// Blanks around the text are allowed; anything else that is not the form above gives none.
std::optional<DateTime> DateTimeFromStoredText(std::string_view text);

}  // namespace kl
