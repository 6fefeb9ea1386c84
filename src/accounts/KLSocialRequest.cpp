/*
 * Turns a Graph app-request object into a KLSocialRequest and writes one back out as text.
 * FromGraph picks the members with Text and Member, which answer a missing or wrongly typed member
 * with null instead of throwing, so a partly filled request still yields an object. The
 * constructor then hands the creation text to ParseIsoTime and falls back to DateTime::MinValue
 * when that gives nothing. The request type is mapped from and to the network's words by a pair of
 * static methods.
 */
#include "accounts/KLSocialRequest.h"

#include <cctype>
#include <chrono>
#include <string_view>

#include <nlohmann/json.hpp>

#include "frame/Extensions.h"

namespace kl {
namespace {

// Reads exactly count digits starting at position at. On failure out may hold a partial number
// ("12x4" leaves 12), so callers must drop it when the result is false.
bool Digits(std::string_view text, size_t at, size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// "yyyy-MM-ddTHH:mm:ss", an optional fraction, then "Z", "+hhmm", "+hh:mm" (or '-') or nothing
// (read as UTC).
std::optional<DateTime> ParseIsoTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test comes first because the later tests index up to position 18 without checks
    // of their own. A space is accepted in place of the 'T'.
    if (text.size() < 19 || !Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
        !Digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, hour) || text[13] != ':' ||
        !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    // date.ok() catches days the month lacks, such as 2023-02-29. Year 0 is valid for chrono, so
    // it is refused separately; second 60 is refused too.
    if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    size_t at = 19;
    int64_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        // The first digit is worth 1'000'000 ticks, a tenth of a second, so ".25" gives 2'000'000
        // + 500'000 = 2'500'000 ticks. After seven digits the scale reaches 0: further digits are
        // passed over without rounding.
        int64_t scale = 1'000'000;
        size_t start = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            if (scale > 0) {
                fraction += (text[at] - '0') * scale;
                scale /= 10;
            }
            ++at;
        }
        // A dot with no digit behind it makes the whole text unreadable.
        if (at == start) return std::nullopt;
    }
    int offsetMinutes = 0;
    if (at < text.size()) {
        char sign = text[at];
        if (sign == 'Z' && at + 1 == text.size()) {
            ++at;
        } else if (sign == '+' || sign == '-') {
            int hh = 0, mm = 0;
            size_t rest = text.size() - at - 1;
            // The conditions do the work here, filling hh and mm, so the two accepted branches
            // stay empty. Testing rest first keeps text[at + 3] inside the text.
            if (rest == 4 && Digits(text, at + 1, 2, hh) && Digits(text, at + 3, 2, mm)) {
            } else if (rest == 5 && Digits(text, at + 1, 2, hh) && text[at + 3] == ':' && Digits(text, at + 4, 2, mm)) {
            } else {
                return std::nullopt;
            }
            if (hh > 14 || mm > 59) return std::nullopt;
            // "-0530" gives (5 * 60 + 30) * -1 = -330 minutes.
            offsetMinutes = (hh * 60 + mm) * (sign == '-' ? -1 : 1);
            at = text.size();
        } else {
            return std::nullopt;
        }
    }
    if (at != text.size()) return std::nullopt;
    // The offset is subtracted to get from local time to UTC: 10:00 at +02:00 becomes 08:00, and
    // 10:00 at -05:30 becomes 15:30.
    auto utc = std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
               std::chrono::seconds(second) - std::chrono::minutes(offsetMinutes);
    auto point = std::chrono::time_point_cast<DateTime::Clock::duration>(utc) +
                 std::chrono::duration_cast<DateTime::Clock::duration>(Ticks(fraction));
    return DateTime::FromUtc(point);
}

// A member of another type is not converted: a numeric id gives null, not its digits.
std::optional<std::string> Text(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The result refers either into object, so it must not outlive it, or to the static null value.
// That null is not an object, so it can go straight into Text or another Member call.
const nlohmann::json& Member(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    auto found = object.find(key);
    return found == object.end() ? none : *found;
}

}  // namespace

KLSocialRequest::KLSocialRequest(std::optional<std::string> objectId, std::optional<std::string> requestTitle,
                                 std::optional<std::string> requestMessage, std::optional<std::string> requestData,
                                 std::optional<std::string> requestId, KLSocialUser from, KLSocialUser to,
                                 RequestType requestType, const std::optional<std::string>& createdTime)
    : objectId_(std::move(objectId)),
      requestTitle_(std::move(requestTitle)),
      requestMessage_(std::move(requestMessage)),
      requestData_(std::move(requestData)),
      requestId_(std::move(requestId)),
      from_(std::move(from)),
      to_(std::move(to)),
      requestType_(requestType) {
    std::optional<DateTime> parsed = createdTime ? ParseIsoTime(*createdTime) : std::nullopt;
    if (parsed) {
        createdTime_ = *parsed;
    } else {
        // An odd date must not cost the player the request.
        createdTime_ = DateTime::MinValue();
        // Uses the member requestId_, because the parameter requestId has already been moved from.
        Extensions::LogWarning(this, "Unreadable created_time of request {0}: {1}", requestId_.value_or(""),
                               createdTime.value_or("(none)"));
    }
}

// OTHER and values outside the enum both give empty text, which GetRequestTypeByFacebook reads
// back as OTHER.
std::string KLSocialRequest::GetFacebookRequestType(RequestType type) {
    switch (type) {
        case RequestType::ASKFOR:
            return "askfor";
        case RequestType::SEND:
            return "send";
        case RequestType::INVITE:
            return "invite";
        case RequestType::OTHER:
            return "";
    }
    return "";
}

KLSocialRequest::RequestType KLSocialRequest::GetRequestTypeByFacebook(const std::optional<std::string>& type) {
    if (!type) return RequestType::OTHER;
    if (*type == "askfor") return RequestType::ASKFOR;
    if (*type == "send") return RequestType::SEND;
    if (*type == "invite") return RequestType::INVITE;
    return RequestType::OTHER;
}

KLSocialRequest KLSocialRequest::FromGraph(const nlohmann::json& request) {
    // The title and objectId come from the nested "object"; requestId is the "id" of the request
    // itself. Without that member both texts are null, and the rest is still read.
    const nlohmann::json& object = Member(request, "object");
    return KLSocialRequest(Text(object, "id"), Text(object, "title"), Text(request, "message"), Text(request, "data"),
                           Text(request, "id"), KLSocialUser::FromGraph(Member(request, "from")),
                           KLSocialUser::FromGraph(Member(request, "to")), GetRequestTypeByFacebook(Text(request, "action_type")),
                           Text(request, "created_time"));
}

std::string KLSocialRequest::ToString() const {
    // Null and empty texts print alike, and the request type is not printed. The arguments must
    // keep the order of the placeholders.
    return Extensions::FormatInvariant(
        "[KLSocialRequest: objectId={0}, requestTitle={1}, optRequestMessage={2}, optRequestData={3}, requestId={4}, "
        "from={5}, to={6}, createdTime={7}]",
        objectId_.value_or(""), requestTitle_.value_or(""), requestMessage_.value_or(""), requestData_.value_or(""),
        requestId_.value_or(""), from_.ToString(), to_.ToString(), createdTime_);
}

std::string ToString(KLSocialRequest::RequestType type) {
    switch (type) {
        case KLSocialRequest::RequestType::ASKFOR:
            return "ASKFOR";
        case KLSocialRequest::RequestType::SEND:
            return "SEND";
        case KLSocialRequest::RequestType::INVITE:
            return "INVITE";
        case KLSocialRequest::RequestType::OTHER:
            return "OTHER";
    }
    // Reached only by a number cast into the enum from outside its values: 7 prints as "7".
    return std::to_string(static_cast<int>(type));
}

}  // namespace kl
