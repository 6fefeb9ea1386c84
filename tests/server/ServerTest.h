/*
 * Turns HTTP results into JSON or gtest verdicts and gives a test a content folder it may change.
 * The verdict helpers check for a missing answer first, so a dropped connection is reported as a
 * failure with its reason and not dereferenced.
 */
#pragma once
// Shared helpers of the studio-server tests.

#include <gtest/gtest.h>

#include "support/StudioServer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace servertest {

using Json = nlohmann::json;
using testsupport::StudioServer;

// A missing answer and an unparsable body both give a discarded value; the false passed to parse
// turns its exceptions off.
inline Json BodyOf(const httplib::Result& result) {
    if (!result) return Json::value_t::discarded;
    return Json::parse(result->body, nullptr, false);
}

inline httplib::Headers GameHeaders(const std::string& idToken) { return {{"X-Kelvo-Game-User-Id-Token", idToken}}; }

inline httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// An answer with the status and the server's error body carrying the code.
inline ::testing::AssertionResult IsError(const httplib::Result& result, int status, const std::string& code) {
    if (!result) return ::testing::AssertionFailure() << "no answer: " << httplib::to_string(result.error());
    Json body = BodyOf(result);
    // The order matters: value() throws on anything but an object, so a discarded body is caught
    // before it. The status must match both on the HTTP answer and in the body's own field.
    if (result->status != status || body.is_discarded() || body.value("code", "") != code || body.value("status", 0) != status ||
        !body.contains("title") || !body.contains("detail")) {
        return ::testing::AssertionFailure()
               << "got " << result->status << " " << result->body << ", wanted " << status << " " << code;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult IsOk(const httplib::Result& result) {
    if (!result) return ::testing::AssertionFailure() << "no answer: " << httplib::to_string(result.error());
    if (result->status != 200) return ::testing::AssertionFailure() << result->status << " " << result->body;
    return ::testing::AssertionSuccess();
}

// A content folder of the test's own, starting as a copy of the fixtures; removed at the end.
class ContentCopy {
public:
    ContentCopy() {
        // The process id separates test programs running side by side, the counter separates
        // copies within one of them.
        path_ = std::filesystem::temp_directory_path() /
                ("studio-content-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        // A crashed run with the same process id may have left a folder behind, whose files would
        // mix with the copy.
        std::filesystem::remove_all(path_);
        std::filesystem::copy(testsupport::StudioServerOptions::DefaultContentDir(), path_,
                              std::filesystem::copy_options::recursive);
    }
    ~ContentCopy() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path() const { return path_.string(); }
    void Write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative, std::ios::binary | std::ios::trunc) << text;
    }
    void Remove(const std::string& relative) const { std::filesystem::remove(path_ / relative); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

}  // namespace servertest
