/*
 * Joins the build string and a remote value into the label's text, fetching both anew at each
 * write. Awake writes it once and may start a timer whose callback goes through SetVerboseMode to
 * write it again. The remote value comes from a process-wide reader that other code can replace.
 */
#include "presentation/BuildInfoUI.h"

#include "frame/ArgumentException.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "hub/KLApp.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/ui/Text.h"

namespace kl {
namespace {

// Nothing and an empty value differ: nothing blanks the whole label, while an empty value still
// shows the build string and the separator.
std::optional<std::string> DefaultReader(const std::string&) {
    if (KLApp::RemoteConfig() == nullptr) return std::nullopt;
    return std::string();
}

BuildInfoUI::RemoteValueReader& Reader() {
    static BuildInfoUI::RemoteValueReader reader = DefaultReader;
    return reader;
}

}  // namespace

// An empty function brings back the default, so Reader() can be called without a check.
void BuildInfoUI::SetRemoteValueReader(RemoteValueReader reader) { Reader() = reader ? std::move(reader) : DefaultReader; }

std::string BuildInfoUI::GetVersionText() {
    std::optional<std::string> remote = Reader()(REMOTE_KEY);
    if (!remote) return {};
    std::shared_ptr<const BuildConfig> config = BuildConfig::TryGet();
    return Extensions::FormatInvariant(BUILD_INFO_FORMAT, config ? config->BuildString() : std::string(), *remote);
}

void BuildInfoUI::SetVerboseMode(bool verbose) {
    VerboseMode = verbose;
    // The text does not depend on the mode; writing it again picks up a changed remote value.
    // Before Awake there is no label and only the flag is kept.
    if (text_) text_->SetText(GetVersionText());
}

void BuildInfoUI::Awake() {
    text_ = GetComponent<engine::Text>();
    if (!text_) throw ArgumentNullException("text");
    SetVerboseMode(VerboseMode);
    if (VerboseMode && VerboseTimeout > 0) {
        engine::Ref<BuildInfoUI> self(this);
        verboseTimer_ = KLTimer::RunWithDelay(
            VerboseTimeout,
            [self] {
                if (self) self->SetVerboseMode(false);
            },
            1);
    }
    // The root: a label at the root of its scene has no parent to keep.
    engine::DontDestroyOnLoad(transform()->root()->gameObject());
}

void BuildInfoUI::OnDestroy() {
    // A timer that has already fired has nothing left to stop.
    if (verboseTimer_ && verboseTimer_->IsActive()) verboseTimer_->Stop();
    verboseTimer_.reset();
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_BUILDINFOUI{"BuildInfoUI", [] { Reader() = DefaultReader; }};
}  // namespace

}  // namespace kl
