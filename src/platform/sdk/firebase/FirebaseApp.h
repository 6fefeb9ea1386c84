#pragma once
// Stand-in of the cloud-services SDK's app object: named apps with their options, the SDK's log
// level, and the dependency check-and-fix, which completes on a worker thread like the real one.
//
// Tests choose the check's answer (SetDependencyCheckResult) and may hold checks pending until
// they release them; async::WorkerPool::Shared().WaitIdle() then joins the completion.

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/async/SdkTask.h"
#include "platform/sdk/SdkCallLog.h"

namespace sdk::firebase {

enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavilableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdaterequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};
const char* ToString(DependencyStatus status);

enum class LogLevel { Verbose = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Assert = 5 };
const char* ToString(LogLevel level);

struct AppOptions {
    std::string apiKey;
    std::string appId;
    std::string projectId;
    std::string storageBucket;
    std::string databaseUrl;
};

// The SDK's failures.
class FirebaseException : public std::runtime_error {
public:
    FirebaseException(int errorCode, const std::string& message) : std::runtime_error(message), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

class FirebaseApp {
public:
    static constexpr const char* DEFAULT_APP_NAME = "__FIRAPP_DEFAULT";

    static async::SdkTask<DependencyStatus> CheckAndFixDependenciesAsync();

    // Any thread.
    static FirebaseApp& DefaultInstance();
    // A second app under its own name (the studio's authentication project); the same name gives
    // the app made before.
    static FirebaseApp& Create(const AppOptions& options, const std::string& name);
    static FirebaseApp* GetInstance(const std::string& name);

    static void SetLogLevel(LogLevel level);
    static LogLevel GetLogLevel();

    const std::string& Name() const { return name_; }
    const AppOptions& Options() const { return options_; }

    static SdkCallLog& CallLog();

    // --- tests ---
    static void SetDependencyCheckResult(DependencyStatus status);
    // While held, checks stay pending; releasing completes them on a worker thread.
    static void HoldDependencyChecks(bool hold);
    static void ReleaseDependencyChecks();
    static void ResetForTests();

    FirebaseApp(std::string name, AppOptions options) : name_(std::move(name)), options_(std::move(options)) {}

private:
    std::string name_;
    AppOptions options_;
};

}  // namespace sdk::firebase
