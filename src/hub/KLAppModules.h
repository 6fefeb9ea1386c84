#pragma once
// The composition root: the one place where the hub meets the concrete classes of every
// subsystem. KLAppModules.cpp holds the ordered module-creation table; the other functions are
// the few start-up steps that need a concrete class.

#include <chrono>
#include <memory>

namespace kl {

class IFixturesProvider;
class KLAnalytics;
class KLAppLifecycleManager;
class KLArguments;
struct KLAppServices;

class KLAppModules {
public:
    // Static set-up: the database objects are kept through the instance manager, errors are
    // reported as non-fatal crashes.
    static void StaticSetUp();

    // The cloud-services dependency check.
    enum class CloudCheck { Running, Resolved, Failed };
    static void StartCloudServicesCheck();
    static CloudCheck CloudServicesCheck();

    // Runs the migrations (the framework's, then the game's) and keeps their record.
    static void RunMigrations(const std::shared_ptr<IFixturesProvider>& gameFixturesProvider, KLAppServices& services);

    // Creates every module that exists, in the fixed order, and registers the marked ones.
    static void CreateModules(const std::shared_ptr<KLArguments>& arguments, KLAppServices& services,
                              KLAppLifecycleManager& lifecycle);

    // The analytics services behind the hub, in forwarding order.
    static void CreateAnalyticsSystems(KLAnalytics& hub);

    // The first launch after install: sign-outs and the install event, reported once.
    static bool IsInstall();
    static void ReportInstall(KLAppServices& services, std::chrono::nanoseconds elapsed);
};

}  // namespace kl
