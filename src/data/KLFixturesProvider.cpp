/*
 * Supplies the framework's one migration, which stores the smallest date for a player who has no
 * creation date and is not on a first launch. That test uses the function given to
 * SetInstallCheck, or the stored flag when none is set.
 */
#include "data/KLFixturesProvider.h"

#include "data/KLDataKeys.h"
#include "data/KLPlayerPrefs.h"
#include "frame/DateTime.h"
#include "platform/base/ResetRegistry.h"

namespace kl {
namespace {

// A local static is built on first use, so it exists whatever the order of static initialisation.
std::function<bool()>& InstallCheck() {
    static std::function<bool()> check;
    return check;
}

const base::ResetRegistration RESET_INSTALL_CHECK{"KLFixturesProvider", [] { InstallCheck() = nullptr; }};

bool IsInstall() {
    if (InstallCheck()) return InstallCheck()();
    // With no flag stored, the default false counts as an install, so no date is written.
    return !KLPlayerPrefs::Get(KLDataKeys::NOT_FIRST_SESSION, false);
}

}  // namespace

std::map<std::int32_t, FixtureAction> KLFixturesProvider::GetFixturesByVersion() {
    return {{1, &KLFixturesProvider::MigrateCreationDate}};
}

void KLFixturesProvider::SetInstallCheck(std::function<bool()> isInstall) { InstallCheck() = std::move(isInstall); }

void KLFixturesProvider::MigrateCreationDate() {
    if (KLPlayerPrefs::HasKey(KLDataKeys::CREATION_DATE) || IsInstall()) return;
    KLPlayerPrefs::Set(KLDataKeys::CREATION_DATE, DateTime::MinValue());
}

}  // namespace kl
