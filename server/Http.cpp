/*
 * Builds JSON and file answers and reads the common inputs of a request: a JSON object body,
 * string members and the bearer token. The reading helpers that can refuse send the error answer
 * themselves through SendError, which goes on to SendJson, so a handler that gets a refusal just
 * returns. Nothing is shared between calls; what a call produces goes into its response or its
 * return value.
 */
#include "Http.h"

#include "platform/base/StringUtils.h"

#include <algorithm>
#include <ctime>

#include "platform/base/StringUtils.h"

namespace studio::http {

std::string ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 417:
            return "Expectation Failed";
        case 431:
            return "Request Header Fields Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            // Unlisted statuses get a phrase by range: 599 gives "Server Error", 418 "Client
            // Error" and 204 "Status". The larger bound is tested first because 599 is also above
            // 400.
            return status >= 500 ? "Server Error" : status >= 400 ? "Client Error" : "Status";
    }
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view ErrorCode(int status) {
    switch (status) {
        case 400:
            return "bad-request";
        case 404:
            return "not-found";
        case 413:
            return "payload-too-large";
        case 414:
            return "uri-too-long";
        case 415:
            return "unsupported-media-type";
        case 417:
            return "expectation-failed";
        case 431:
            return "header-fields-too-large";
        case 501:
            return "not-implemented";
        case 505:
            return "version-not-supported";
        default:
            // Unlisted statuses fall into two groups: 503 gives "internal" and 401 gives
            // "bad-request".
            return status >= 500 ? "internal" : "bad-request";
    }
}

void SendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // Strings in the body have to be valid UTF-8, since dump() throws on others.
    res.set_content(body.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, std::string_view code, std::string_view detail) {
    // Built as a JSON value and not by joining text, so quotes in the detail come out escaped.
    SendJson(res, status, Json{{"status", status}, {"title", ReasonPhrase(status)}, {"code", code}, {"detail", detail}});
}

std::optional<Json> ReadObject(const httplib::Request& req, httplib::Response& res, bool allowEmpty) {
    // The cap is checked before parsing, so an oversized body costs no parse. Exactly 65536 bytes
    // still pass.
    if (req.body.size() > MAX_JSON_BODY) {
        SendError(res, 413, "payload-too-large", "body over 65536 bytes");
        return std::nullopt;
    }
    // A body of blanks alone counts as empty. Without this test it would be reported as invalid
    // JSON, even where an empty body is allowed.
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        if (allowEmpty) return Json::object();
        SendError(res, 400, "invalid-json", "body is empty");
        return std::nullopt;
    }
    // The last argument turns exceptions off, so bad JSON gives a discarded value to test for.
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        SendError(res, 400, "invalid-json", "body is not valid JSON");
        return std::nullopt;
    }
    if (!body.is_object()) {
        SendError(res, 400, "invalid-json", "body is not a JSON object");
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> StringMember(const Json& object, const char* name, size_t maxLength, httplib::Response& res,
                                        bool& ok) {
    auto it = object.find(name);
    // Leaves ok as it is: none with ok still true means missing, none with ok false means refused.
    // As ok is never set to true here, the caller starts it at true and may share it between
    // several members.
    if (it == object.end()) return std::nullopt;
    // A JSON null is present but not a string, so it is refused and does not count as missing.
    if (!it->is_string()) {
        SendError(res, 400, "invalid-argument", std::string("member ") + name + " must be a string");
        ok = false;
        return std::nullopt;
    }
    const auto& text = it->get_ref<const std::string&>();
    // The length is in bytes, so a letter that takes two in UTF-8 counts twice.
    if (text.size() > maxLength) {
        SendError(res, 400, "invalid-argument", std::string("member ") + name + " is too long");
        ok = false;
        return std::nullopt;
    }
    return text;
}

std::string BearerToken(const httplib::Request& req) {
    std::string value = req.get_header_value("Authorization");
    constexpr std::string_view PREFIX = "Bearer ";
    // The prefix has 7 characters, so "Bearer " with nothing after it gives an empty token. The
    // size test also keeps the substr below in range.
    if (value.size() <= PREFIX.size() || value.compare(0, PREFIX.size(), PREFIX) != 0) return {};
    // Copied into a string because the trimmed view points into the local header value.
    return std::string(base::Trim(std::string_view(value).substr(PREFIX.size())));
}

std::string IsoTime(int64_t unixSeconds) {
    std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    // Writes into a local struct, where gmtime would share one between threads. The time is UTC,
    // which lets the format carry a fixed offset: 86400 gives "1970-01-02T00:00:00+0000".
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S+0000", &parts);
    return text;
}

void SendFile(httplib::Response& res, std::shared_ptr<std::ifstream> file, uint64_t size, const char* contentType) {
    res.status = 200;
    // An empty file has no bytes for a provider to deliver, so the empty body is set directly.
    if (size == 0) return res.set_content("", contentType);
    // The provider runs after this function has returned. Capturing the shared pointer by value
    // keeps the file open until the response drops it.
    res.set_content_provider(static_cast<size_t>(size), contentType,
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buffer[1 << 15];
                                 // A read that met the end of the file leaves the stream failed,
                                 // and seekg does nothing in that state.
                                 file->clear();
                                 file->seekg(static_cast<std::streamoff>(offset));
                                 // Writes one buffer at most and leaves the rest to later calls:
                                 // 100000 bytes take three calls of 32768 and one of 1696.
                                 file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof(buffer))));
                                 auto got = file->gcount();
                                 if (got <= 0) return false;  // the file shrank under us: end the connection
                                 return sink.write(buffer, static_cast<size_t>(got));
                             });
}

}  // namespace studio::http
