#pragma once
// Answer and input helpers shared by every service: the one error body, JSON bodies with a size
// cap, credentials from headers, and the checks of ids that come in paths.

#include "InputChecks.h"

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
// A handler that sets this status asks for the connection to end without any answer.
constexpr int DROP_CONNECTION = 0;

void SendJson(httplib::Response& res, int status, const Json& body);
// {"status", "title", "code", "detail"}; detail never holds a credential.
void SendError(httplib::Response& res, int status, std::string_view code, std::string_view detail);
std::string ReasonPhrase(int status);
// The stable code of an error answer the server gives by itself (HTTP-level refusals).
std::string_view ErrorCode(int status);

// The body as a JSON object. An empty body counts as {} when allowEmpty. On failure the error
// answer is already sent and none is returned.
std::optional<Json> ReadObject(const httplib::Request& req, httplib::Response& res, bool allowEmpty);

// A string member: none when missing; sends 400 and sets ok=false when of another type or longer
// than maxLength.
std::optional<std::string> StringMember(const Json& object, const char* name, size_t maxLength, httplib::Response& res, bool& ok);

// The token of "Authorization: Bearer <token>", or empty.
std::string BearerToken(const httplib::Request& req);

std::string IsoTime(int64_t unixSeconds);

// Streams an open file of the given size as the answer body.
void SendFile(httplib::Response& res, std::shared_ptr<std::ifstream> file, uint64_t size, const char* contentType);

}  // namespace studio::http
