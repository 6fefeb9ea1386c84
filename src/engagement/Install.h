#pragma once
// Whether this process is the first run of the installation. The answer is fixed at the first
// use in the process. The flag "notFirstSession" is written only once the install has been
// reported (MarkInstallReported), so a first run that dies before the end of start-up is still
// a first run the next time.

namespace kl {

class Install {
public:
    static constexpr const char* NOT_FIRST_SESSION_PLAYER_PREFS = "notFirstSession";

    // Never fails: a store that cannot be read counts as a first run.
    static bool IsInstall();
    // Stores "notFirstSession" as true.
    static void MarkInstallReported();

    static void ResetForTests();
};

}  // namespace kl
