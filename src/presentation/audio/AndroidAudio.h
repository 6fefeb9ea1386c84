#pragma once
// The Android probe: the studio's native audio plug-in reached through the Java bridge. Its
// factory class makes an audio object from the application context ("CreateAudio"); each query
// calls the method of the same name on that object. When the plug-in is missing or fails, the
// failure is logged and the probe answers false, 0 and false.

#include <optional>

#include "platform/sdk/android/AndroidJava.h"
#include "presentation/audio/INativeAudio.h"

namespace kl {

class AndroidAudio final : public INativeAudio {
public:
    static constexpr const char* PLUGIN_FACTORY_CLASS = "com.kelvo.nativeaudio.NativeAudioFactory";
    static constexpr const char* CREATE_METHOD = "CreateAudio";

    // Finds the factory class and makes the audio object; never throws.
    AndroidAudio();
    // Adopts an audio object made elsewhere (no factory class is kept).
    explicit AndroidAudio(sdk::android::AndroidJavaObject audioObject);
    ~AndroidAudio() override;
    AndroidAudio(const AndroidAudio&) = delete;
    AndroidAudio& operator=(const AndroidAudio&) = delete;

    bool IsUsingEarphones() override;
    double GetVolume() override;
    bool HasBackGroundSoundPlaying() override;

    // Releases the factory class and the audio object; queries answer the defaults afterwards.
    void Dispose();
    bool HasAudioObject() const { return !audio_.IsNull(); }

private:
    template <class T, class Call>
    T Query(const char* method, T fallback, Call&& call);

    std::optional<sdk::android::AndroidJavaClass> factory_;
    sdk::android::AndroidJavaObject audio_;
};

}  // namespace kl
