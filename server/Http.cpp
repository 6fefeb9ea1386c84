#include "Http.h"

#include <algorithm>
#include <ctime>

#include "platform/base/StringUtils.h"

namespace studio::http {
namespace {

bool AllCharsIn(std::string_view text, size_t maxLength, std::string_view extra) {
    if (text.empty() || text.size() > maxLength) return false;
    for (char c : text) {
        bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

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
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return status >= 500 ? "Server Error" : status >= 400 ? "Client Error" : "Status";
    }
}

void SendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, std::string_view code, std::string_view detail) {
    SendJson(res, status, Json{{"status", status}, {"title", ReasonPhrase(status)}, {"code", code}, {"detail", detail}});
}

std::optional<Json> ReadObject(const httplib::Request& req, httplib::Response& res, bool allowEmpty) {
    if (req.body.size() > MAX_JSON_BODY) {
        SendError(res, 413, "payload-too-large", "body over 65536 bytes");
        return std::nullopt;
    }
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        if (allowEmpty) return Json::object();
        SendError(res, 400, "invalid-json", "body is empty");
        return std::nullopt;
    }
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
    if (it == object.end()) return std::nullopt;
    if (!it->is_string()) {
        SendError(res, 400, "invalid-argument", std::string("member ") + name + " must be a string");
        ok = false;
        return std::nullopt;
    }
    const auto& text = it->get_ref<const std::string&>();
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
    if (value.size() <= PREFIX.size() || value.compare(0, PREFIX.size(), PREFIX) != 0) return {};
    return std::string(base::Trim(std::string_view(value).substr(PREFIX.size())));
}

bool IsUserId(std::string_view text) { return AllCharsIn(text, 128, "_-"); }
bool IsSocialId(std::string_view text) { return AllCharsIn(text, 128, "_"); }
bool IsPackId(std::string_view text) { return AllCharsIn(text, 64, "_-"); }
bool IsContentName(std::string_view text) { return AllCharsIn(text, 128, "_.-") && text.front() != '.'; }
bool IsStore(std::string_view text) { return text == "google" || text == "apple" || text == "amazon"; }

std::optional<int32_t> ParseStickerId(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0) return std::nullopt;
    return value;
}

std::optional<int64_t> ParseCount(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::vector<std::string>> ParseIdList(std::string_view text) {
    std::vector<std::string> ids;
    std::string_view trimmed = base::Trim(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
        Json list = Json::parse(trimmed, nullptr, false);
        if (list.is_discarded() || !list.is_array()) return std::nullopt;
        for (const auto& item : list) {
            if (!item.is_string()) return std::nullopt;
            ids.push_back(item.get<std::string>());
        }
        return ids;
    }
    while (!trimmed.empty()) {
        auto comma = trimmed.find(',');
        std::string_view part = base::Trim(trimmed.substr(0, comma));
        if (part.empty()) return std::nullopt;
        ids.emplace_back(part);
        if (comma == std::string_view::npos) break;
        trimmed.remove_prefix(comma + 1);
        if (base::Trim(trimmed).empty()) return std::nullopt;
    }
    return ids;
}

std::string IsoTime(int64_t unixSeconds) {
    std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S+0000", &parts);
    return text;
}

void SendFile(httplib::Response& res, std::shared_ptr<std::ifstream> file, uint64_t size, const char* contentType) {
    res.status = 200;
    if (size == 0) return res.set_content("", contentType);
    res.set_content_provider(static_cast<size_t>(size), contentType,
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buffer[1 << 15];
                                 file->clear();
                                 file->seekg(static_cast<std::streamoff>(offset));
                                 file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof(buffer))));
                                 auto got = file->gcount();
                                 if (got <= 0) return false;  // the file shrank under us: end the connection
                                 return sink.write(buffer, static_cast<size_t>(got));
                             });
}

}  // namespace studio::http
