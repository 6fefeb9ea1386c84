/*
 * Answers Java-style static calls by name from an in-memory list of scheduled notifications.
 * CallStatic checks the platform, records the call, checks the class and the argument kinds, and
 * only then takes the lock and acts. Click stands for the player's tap: it removes an entry and
 * stores its id, which a later GetNotificationClickedId call returns.
 */
#include "platform/sdk/localnotification/LocalNotificationPlugin.h"

#include <algorithm>
#include <mutex>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"

namespace sdk::localnotification {
namespace {

using sdk::android::AndroidJavaException;

struct State {
    // Guards the three fields below; the call log is used outside it.
    std::mutex mutex;
    std::vector<LocalNotificationPlugin::Scheduled> scheduled;
    std::int32_t clickedId = -1;
    bool channel = false;
};

State& S() {
    static State state;
    return state;
}

// The argument kinds of each method, in order: i int, l long, s text, o object.
const char* SignatureOf(const std::string& method) {
    // Twelve kinds, at indices 0 to 11. CallStatic keeps those at 0, 1, 2, 3 and 11 and checks the
    // others by kind only.
    if (method == "SetNotification") return "ilsssiiissis";
    if (method == "CancelNotification") return "i";
    if (method == "ClearGroupNotifications") return "";
    if (method == "CreateDefaultChannel") return "o";
    if (method == "GetNotificationClickedId") return "";
    // Null means an unknown method, while an empty string means a known one without arguments.
    return nullptr;
}

// The case numbers follow the order of types in JavaArgument, so reordering that variant means
// changing this switch, and the index tests in CallStatic.
char KindOf(const JavaArgument& argument) {
    switch (argument.index()) {
        case 0:
            return 'i';
        case 1:
            return 'l';
        case 2:
            return 's';
        default:
            return 'o';
    }
}

}  // namespace

std::optional<std::int32_t> LocalNotificationPlugin::CallStatic(const std::string& className, const std::string& method,
                                                                const std::vector<JavaArgument>& arguments) {
    if (engine::Application::platform() != engine::RuntimePlatform::Android) {
        throw AndroidJavaException("No Java VM: the Java bridge exists only on Android");
    }
    std::vector<SdkArgument> record{{"method", method}};
    // The arguments are not checked yet, so the kind is tested first; std::get on the wrong kind
    // would throw std::bad_variant_access.
    if (!arguments.empty() && arguments[0].index() == 0)
        record.push_back({"id", std::to_string(std::get<std::int32_t>(arguments[0]))});
    if (method == "SetNotification" && arguments.size() > 1 && arguments[1].index() == 1) {
        record.push_back({"delayMillis", std::to_string(std::get<std::int64_t>(arguments[1]))});
    }
    // Recorded before the checks below, so a call that ends in a Java exception still appears in
    // the log.
    CallLog().Record("CallStatic", std::move(record));
    if (className != CLASS_NAME) throw AndroidJavaException("java.lang.ClassNotFoundException: " + className);
    const char* signature = SignatureOf(method);
    std::string kinds;
    for (const auto& argument : arguments) kinds += KindOf(argument);
    // Null is tested first because a string must not be compared with a null pointer. A 64-bit id
    // for CancelNotification gives "l" against "i" and throws. Past this point each std::get below
    // matches its argument.
    if (signature == nullptr || kinds != signature) {
        throw AndroidJavaException("java.lang.NoSuchMethodError: " + className + "." + method + " (" + kinds + ")");
    }

    State& s = S();
    std::lock_guard lock(s.mutex);
    if (method == "SetNotification") {
        Scheduled entry{std::get<std::int32_t>(arguments[0]), std::get<std::int64_t>(arguments[1]),
                        std::get<std::string>(arguments[2]), std::get<std::string>(arguments[3]),
                        std::get<std::string>(arguments[11])};
        // Removing before adding keeps ids unique and moves a replaced one to the end: with 1 and
        // 2 scheduled, setting 1 again leaves 2, 1.
        std::erase_if(s.scheduled, [&](const Scheduled& e) { return e.id == entry.id; });
        s.scheduled.push_back(std::move(entry));
    } else if (method == "CancelNotification") {
        const auto id = std::get<std::int32_t>(arguments[0]);
        // An id that is not scheduled is no error; nothing is removed.
        std::erase_if(s.scheduled, [&](const Scheduled& e) { return e.id == id; });
    } else if (method == "CreateDefaultChannel") {
        if (std::get<sdk::android::AndroidJavaObject>(arguments[0]).IsNull())
            throw AndroidJavaException("java.lang.NullPointerException");
        s.channel = true;
    } else if (method == "GetNotificationClickedId") {
        // Reading does not clear the id, so repeated calls give the same answer until another
        // Click or a reset.
        return s.clickedId;
    }
    // ClearGroupNotifications only empties the tray; nothing is shown here.
    return std::nullopt;
}

std::vector<LocalNotificationPlugin::Scheduled> LocalNotificationPlugin::ScheduledNotifications() {
    // The list is copied under the lock, so the caller's copy does not follow later changes.
    std::lock_guard lock(S().mutex);
    return S().scheduled;
}

bool LocalNotificationPlugin::HasDefaultChannel() {
    std::lock_guard lock(S().mutex);
    return S().channel;
}

SdkCallLog& LocalNotificationPlugin::CallLog() {
    static SdkCallLog log("localnotification");
    return log;
}

bool LocalNotificationPlugin::Click(std::int32_t id) {
    std::lock_guard lock(S().mutex);
    auto found = std::find_if(S().scheduled.begin(), S().scheduled.end(), [&](const Scheduled& e) { return e.id == id; });
    // A miss leaves the earlier clicked id alone. Since a hit removes the entry, a second tap on
    // the same id is a miss.
    if (found == S().scheduled.end()) return false;
    S().scheduled.erase(found);
    S().clickedId = id;
    return true;
}

void LocalNotificationPlugin::ResetForTests() {
    {
        // The inner block releases the lock before the log is cleared, just as CallStatic records
        // before locking.
        std::lock_guard lock(S().mutex);
        S().scheduled.clear();
        S().clickedId = -1;
        S().channel = false;
    }
    CallLog().Clear();
}

}  // namespace sdk::localnotification

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_LOCALNOTIFICATIONPLUGIN{
    "LocalNotificationPlugin", [] { sdk::localnotification::LocalNotificationPlugin::ResetForTests(); }};
}  // namespace
