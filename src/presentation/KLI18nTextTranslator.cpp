/*
 * Uses the label's current text as the lookup key and writes the result back, so an unknown key
 * leaves the text as it was.
 */
#include "presentation/KLI18nTextTranslator.h"

#include <exception>

#include "frame/KLDebug.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/TextMesh.h"
#include "presentation/KLI18n.h"

namespace kl {

void KLI18nTextTranslator::OnEnable() {
    try {
        // When the flag is set but no mesh exists, a UI text is not tried instead.
        if (textMesh) {
            if (auto* mesh = GetComponent<engine::TextMesh>()) mesh->SetText(KLI18n::GetText(mesh->text()));
        } else if (auto* label = GetComponent<engine::Text>()) {
            label->SetText(KLI18n::GetText(label->text()));
        }
    } catch (...) {
        KLDebug::LogError("KLI18nTextTranslator. " + engine::ExceptionText(std::current_exception()));
    }
}

}  // namespace kl
