#pragma once
// Translates the label on its object in place each time it is enabled: the text written in the
// scene is the key (KLI18n::GetText). A UI text, or a 3D text mesh when textMesh is set.

#include "platform/engine/GameObject.h"

namespace kl {

class KLI18nTextTranslator : public engine::Behaviour {
public:
    bool textMesh = false;

    void OnEnable() override;
};

}  // namespace kl
