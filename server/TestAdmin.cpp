/*
 * Lets tests steer the running server over HTTP: faults to inject, the clock, a player's
 * inventory, the push token and the remote configuration. Each route is wrapped in LoopbackOnly,
 * which refuses other machines before the handler runs. The handlers hold no state of their own
 * and pass the work to the services given to the constructor. The clock is the exception in that
 * its offset is also written to the database here.
 */
#include "TestAdmin.h"

#include "Http.h"
#include "IdentityService.h"

namespace studio {

using http::Json;

namespace {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Test switches change anything; only this machine may use them.
Handler LoopbackOnly(Handler handler) {
    // The returned function owns the wrapped handler, since the argument is gone once this call
    // ends. The address is compared as text, so a request over IPv6 loopback ("::1") is refused
    // too.
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        if (req.remote_addr != "127.0.0.1") return http::SendError(res, 403, "forbidden", "test switches are loopback only");
        handler(req, res);
    };
}

}  // namespace

void TestAdmin::Register(Router& router) {
    router.Post("/__test/faults", LoopbackOnly([this](const httplib::Request& req, httplib::Response& res) {
                    auto body = http::ReadObject(req, res, false);
                    // ReadObject has already answered when it gives nothing, so the handler just
                    // stops; the same holds for FaultSwitches::Parse below.
                    if (!body) return;
                    auto rule = FaultSwitches::Parse(*body, res);
                    if (!rule) return;
                    http::SendJson(res, 200, Json{{"id", faults_.Add(*rule)}});
                }));
    router.Get("/__test/faults", LoopbackOnly([this](const httplib::Request&, httplib::Response& res) {
                   http::SendJson(res, 200, faults_.List());
               }));
    // Removes the whole set of rules; there is no route for a single one.
    router.Delete("/__test/faults", LoopbackOnly([this](const httplib::Request&, httplib::Response& res) {
                      faults_.Clear();
                      http::SendJson(res, 200, Json::object());
                  }));
    router.Get("/__test/clock", LoopbackOnly([this](const httplib::Request&, httplib::Response& res) {
                   http::SendJson(res, 200, Json{{"now", clock_.Now()}});
               }));
    router.Post("/__test/clock", LoopbackOnly([this](const httplib::Request& req, httplib::Response& res) {
                    auto body = http::ReadObject(req, res, false);
                    if (!body) return;
                    // A missing member becomes null, which fails the integer test below. The
                    // reference is valid because it extends the life of the value returned.
                    const Json& seconds = body->value("advanceSeconds", Json());
                    // Under the state's lock: the offset kept is the last one made.
                    auto session = database_.Open();
                    // Stays empty both when the value is no integer, such as "5" or 1.5, and when
                    // Advance refuses it, so one check below covers both.
                    std::optional<int64_t> offset;
                    // Past the 63 bits a number reads negative, and is refused with the negative ones.
                    if (seconds.is_number_integer()) offset = clock_.Advance(seconds.get<int64_t>());
                    // Returns before the write, so a refused step leaves the stored offset as it
                    // was. An accepted one overwrites the row with the offset Advance gave and
                    // does not add to it.
                    if (!offset) {
                        return http::SendError(res, 400, "invalid-argument",
                                               "advanceSeconds must be a whole number from 0, and the clock at most " +
                                                   std::to_string(Clock::MAX_OFFSET_SECONDS) + " s ahead");
                    }
                    // Kept in the state, so that time does not run back when the server restarts.
                    session
                        .Prepare(
                            "INSERT INTO counters (name, value) VALUES ('clock_offset', ?) "
                            "ON CONFLICT (name) DO UPDATE SET value = excluded.value")
                        .Bind(1, *offset)
                        .Run();
                    // Reads the clock again, so the answer shows the time after the step.
                    http::SendJson(res, 200, Json{{"now", clock_.Now()}});
                }));
    router.Put(R"(/__test/users/([^/]+)/inventory)", LoopbackOnly([this](const httplib::Request& req, httplib::Response& res) {
                   std::string uid = req.matches[1];
                   if (!http::IsUserId(uid)) return http::SendError(res, 400, "invalid-argument", "malformed uid");
                   {
                       auto session = database_.Open();
                       // Checked before the body is read, so an unknown user gets 404 even when
                       // the body is malformed. The inner block closes the session before Replace
                       // is called, which is given none.
                       if (!IdentityService::AccountExists(session, IdentityService::GAME_PROJECT, uid)) {
                           return http::SendError(res, 404, "not-found", "no such game user");
                       }
                   }
                   auto body = http::ReadObject(req, res, false);
                   if (!body) return;
                   // Replace gets the response and answers the request itself, for success as well
                   // as for a refused body.
                   inventory_.Replace(uid, *body, res);
               }));
    router.Get(R"(/__test/users/([^/]+)/push-token)", LoopbackOnly([this](const httplib::Request& req, httplib::Response& res) {
                   std::string uid = req.matches[1];
                   if (!http::IsUserId(uid)) return http::SendError(res, 400, "invalid-argument", "malformed uid");
                   auto token = push_.TokenOf(uid);
                   // A well-formed uid without a token gets 404; whether the account exists is not
                   // looked up here.
                   if (!token) return http::SendError(res, 404, "not-found", "no push token registered");
                   http::SendJson(res, 200, Json{{"firebase_token", *token}});
               }));
    router.Put("/__test/remote-config", LoopbackOnly([this](const httplib::Request& req, httplib::Response& res) {
                   auto body = http::ReadObject(req, res, false);
                   if (!body) return;
                   // As with the inventory, the called service checks the body and sends the
                   // answer.
                   content_.ReplaceRemoteConfig(*body, res);
               }));
}

}  // namespace studio
