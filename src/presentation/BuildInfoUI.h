#pragma once
// The build-information label: "<build string> | <remote value of "remoteStringTeste">",
// written when it wakes and again when the verbose time ends (by then the remote configuration
// may have been fetched). Empty while the remote-configuration module does not exist. The label's
// root object is kept across scene loads.
//
// The remote value is read through RemoteValueReader, which the remote-configuration module's
// wiring sets; it answers nothing while that module does not exist:
//   BuildInfoUI::SetRemoteValueReader([](const std::string& key) -> std::optional<std::string> {
//       if (KLApp::RemoteConfig() == nullptr) return std::nullopt;
//       return KLApp::RemoteConfig()->GetValue(key);
//   });

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace engine {
class Text;
}

namespace kl {

class KLStopWatch;

class BuildInfoUI : public engine::Behaviour {
public:
    static constexpr const char* BUILD_INFO_FORMAT = "{0} | {1}";
    static constexpr const char* REMOTE_KEY = "remoteStringTeste";

    bool VerboseMode = true;
    float VerboseTimeout = 5.f;

    void SetVerboseMode(bool verbose);
    // The label's text; empty while there is no remote configuration.
    static std::string GetVersionText();

    // The value of a remote key, or nothing while no remote configuration exists. The default
    // answers nothing when KLApp::RemoteConfig is null and an empty value otherwise.
    using RemoteValueReader = std::function<std::optional<std::string>(const std::string& key)>;
    static void SetRemoteValueReader(RemoteValueReader reader);

    engine::Text* text() const { return text_.get(); }

    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Text> text_;
    std::shared_ptr<KLStopWatch> verboseTimer_;
};

}  // namespace kl
