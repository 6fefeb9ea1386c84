/*
 * Keeps a list of fault rules and lets each incoming call use up at most one of them. A rule is
 * read by Parse, stored by Add and spent by Take, which Apply calls before a request is handled
 * further. The list, the id counter and the stopping flag share one mutex, and a delay sleeps on a
 * condition variable so that Stop can end it early.
 */
#include "FaultSwitches.h"

#include "Http.h"
#include "Log.h"

#include <chrono>

namespace studio {

using http::Json;

std::optional<FaultRule> FaultSwitches::Parse(const Json& body, httplib::Response& res) {
    // Sends the answer and returns nullopt, so each failed check is a single return.
    auto bad = [&](const char* why) {
        http::SendError(res, 400, "invalid-argument", why);
        return std::nullopt;
    };
    FaultRule rule;
    // The order matters: a missing key may not be read from a const object, get_ref throws on
    // another type, and front() needs a non-empty string.
    if (!body.contains("pathPrefix") || !body["pathPrefix"].is_string() ||
        body["pathPrefix"].get_ref<const std::string&>().empty() ||
        body["pathPrefix"].get_ref<const std::string&>().front() != '/') {
        return bad("pathPrefix must be a path beginning with /");
    }
    rule.pathPrefix = body["pathPrefix"].get<std::string>();
    if (body.contains("method")) {
        if (!body["method"].is_string()) return bad("method must be a string");
        rule.method = body["method"].get<std::string>();
    }
    if (body.contains("count")) {
        if (!body["count"].is_number_integer()) return bad("count must be a whole number");
        rule.remaining = body["count"].get<int>();
        // A stored rule thus has either -1 or a positive count, which Take relies on.
        if (rule.remaining == 0 || rule.remaining < -1) return bad("count must be -1 or above 0");
    }
    if (body.contains("status")) {
        if (!body["status"].is_number_integer()) return bad("status must be a whole number");
        int status = body["status"].get<int>();
        if (status < 100 || status > 599) return bad("status must be 100 to 599");
        rule.status = status;
    }
    if (body.contains("delayMs")) {
        if (!body["delayMs"].is_number_integer()) return bad("delayMs must be a whole number");
        rule.delayMs = body["delayMs"].get<int>();
        if (rule.delayMs < 0 || rule.delayMs > MAX_DELAY_MS) return bad("delayMs must be 0 to 60000");
    }
    // Types are checked first because value() throws when a present member is not a boolean.
    for (const char* flag : {"malformed", "close"}) {
        if (body.contains(flag) && !body[flag].is_boolean()) return bad("malformed and close must be booleans");
    }
    rule.malformed = body.value("malformed", false);
    rule.close = body.value("close", false);
    return rule;
}

int FaultSwitches::Add(FaultRule rule) {
    std::lock_guard lock(mutex_);
    // Ids come from the counter, which Clear does not reset, so a later rule never repeats the id
    // of a cleared one.
    rule.id = nextId_++;
    rules_.push_back(rule);
    return rule.id;
}

void FaultSwitches::Clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

Json FaultSwitches::List() const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& rule : rules_) {
        Json entry{
            {"id", rule.id},           {"pathPrefix", rule.pathPrefix}, {"method", rule.method}, {"remaining", rule.remaining},
            {"delayMs", rule.delayMs}, {"malformed", rule.malformed},   {"close", rule.close}};
        // Left out when unset, which tells a rule without a status from one that has it.
        if (rule.status) entry["status"] = *rule.status;
        list.push_back(entry);
    }
    return Json{{"faults", list}};
}

// The earliest added match wins. Prefixes are compared as plain text, so "/a" also matches "/ab".
std::optional<FaultRule> FaultSwitches::Take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (path.compare(0, it->pathPrefix.size(), it->pathPrefix) != 0) continue;
        if (!it->method.empty() && it->method != method) continue;
        // Copied before the count changes, since erasing destroys the rule in the list. With
        // remaining 2, the first call leaves 1 and the second erases it; -1 is not counted down.
        FaultRule taken = *it;
        if (it->remaining > 0 && --it->remaining == 0) rules_.erase(it);
        return taken;
    }
    return std::nullopt;
}

bool FaultSwitches::Wait(int delayMs) {
    std::unique_lock lock(mutex_);
    // The mutex is released while sleeping, so other calls go on. wait_for returns the flag: true
    // means stopping, false means that the full time passed.
    return !wake_.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return stopping_; });
}

void FaultSwitches::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a waiter cannot check the flag, miss the wake-up and then
        // sleep its full delay. It stays set, so later delays end at once too.
        stopping_ = true;
    }
    wake_.notify_all();
}

bool FaultSwitches::Apply(const httplib::Request& req, httplib::Response& res) {
    // These paths are exempt, or a rule for "/" would catch them as well.
    if (req.path.rfind("/__test", 0) == 0) return false;
    auto rule = Take(req.method, req.path);
    if (!rule) return false;
    Log::Info("fault switch " + std::to_string(rule->id) + " applies to " + req.method + " " + req.path);
    // The delay comes first and combines with the outcomes below. After it, close wins over
    // malformed, and malformed over a plain status.
    if (rule->delayMs > 0 && !Wait(rule->delayMs)) {
        http::SendError(res, 503, "unavailable", "server stopping");
        return true;
    }
    if (rule->close) {
        res.status = http::DROP_CONNECTION;
        return true;
    }
    if (rule->malformed) {
        res.status = rule->status.value_or(200);
        // Deliberately cut-off JSON, sent with the rule's status or 200.
        res.set_content("{\"truncated\": ", "application/json");
        return true;
    }
    if (rule->status) {
        http::SendError(res, *rule->status, "injected", "answer made by a fault switch");
        return true;
    }
    return false;
}

}  // namespace studio
