/*
 * Answers the first-run question from a stored flag that is read once per process, so marking the
 * install as reported leaves the running process's answer alone and shows only in a later run.
 */
#include "engagement/Install.h"

#include <exception>
#include <optional>

#include "data/KLPlayerPrefs.h"
#include "frame/KLDebug.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/SafeCall.h"

namespace kl {
namespace {

// Empty until the first IsInstall call, which tells "not asked yet" apart from a false answer.
std::optional<bool> g_isInstall;

}  // namespace

bool Install::IsInstall() {
    if (!g_isInstall) {
        bool notFirst = false;
        try {
            notFirst = KLPlayerPrefs::Get(NOT_FIRST_SESSION_PLAYER_PREFS, false);
        } catch (...) {
            KLDebug::LogError("[Install] The install flag cannot be read: " + engine::ExceptionText(std::current_exception()));
        }
        g_isInstall = !notFirst;
        KLDebug::Log(std::string("Install initialized. Is New Installation? ") + (*g_isInstall ? "True" : "False"));
    }
    return *g_isInstall;
}

void Install::MarkInstallReported() {
    try {
        KLPlayerPrefs::Set(NOT_FIRST_SESSION_PLAYER_PREFS, true);
    } catch (...) {
        // A failed write is logged and dropped, so the next run may count as the first again.
        KLDebug::LogError("[Install] The install flag cannot be written: " + engine::ExceptionText(std::current_exception()));
    }
}

void Install::ResetForTests() { g_isInstall.reset(); }

}  // namespace kl

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_INSTALL{"Install", [] { kl::Install::ResetForTests(); }};
}  // namespace
