#pragma once
// Answer and input helpers shared by every service: the one error body, JSON bodies with a size
// cap, credentials from headers, and the checks of ids that come in paths.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace studio::http {

using Json = nlohmann::json;

constexpr size_t MAX_JSON_BODY = 65536;

void SendJson(httplib::Response& res, int status, const Json& body);
// {"status", "title", "code", "detail"}; detail never holds a credential.
void SendError(httplib::Response& res, int status, std::string_view code, std::string_view detail);
std::string ReasonPhrase(int status);

// The body as a JSON object. An empty body counts as {} when allowEmpty. On failure the error
// answer is already sent and none is returned.
std::optional<Json> ReadObject(const httplib::Request& req, httplib::Response& res, bool allowEmpty);

// A string member: none when missing; sends 400 and sets ok=false when of another type or longer
// than maxLength.
std::optional<std::string> StringMember(const Json& object, const char* name, size_t maxLength, httplib::Response& res, bool& ok);

// The token of "Authorization: Bearer <token>", or empty.
std::string BearerToken(const httplib::Request& req);

bool IsUserId(std::string_view text);
bool IsSocialId(std::string_view text);
bool IsPackId(std::string_view text);
bool IsContentName(std::string_view text);
bool IsStore(std::string_view text);
// Decimal digits, 1 to 9 of them, above 0.
std::optional<int32_t> ParseStickerId(std::string_view text);
// Unsigned decimal text that fits in 63 bits.
std::optional<int64_t> ParseCount(std::string_view text);

// A list of ids written "a,b" or as a JSON array of strings ("[ \"a\", \"b\" ]").
std::optional<std::vector<std::string>> ParseIdList(std::string_view text);

std::string IsoTime(int64_t unixSeconds);

// Streams an open file of the given size as the answer body.
void SendFile(httplib::Response& res, std::shared_ptr<std::ifstream> file, uint64_t size, const char* contentType);

}  // namespace studio::http
