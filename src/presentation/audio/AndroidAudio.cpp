/*
 * Asks a Java audio object three questions and turns failures into default answers. The
 * constructor obtains the object through the factory class, or adopts a given one; each query then
 * goes through Query, which holds the null check and the exception handling. Dispose empties both
 * members, which puts the queries back on their defaults.
 */
#include "presentation/audio/AndroidAudio.h"

#include <exception>

#include "frame/Extensions.h"
#include "platform/engine/SafeCall.h"

namespace kl {
namespace {

using sdk::android::AndroidJavaClass;
using sdk::android::AndroidJavaObject;

// The player's current activity, then its application context.
AndroidJavaObject ApplicationContext() {
    AndroidJavaClass player(AndroidJavaClass::PLAYER_CLASS);
    return player.GetStaticObject("currentActivity").CallObject("getApplicationContext");
}

}  // namespace

AndroidAudio::AndroidAudio() {
    try {
        // The class, the context and the create call share one try block, so a failure in any of
        // them ends in the same null audio object.
        factory_.emplace(PLUGIN_FACTORY_CLASS);
        audio_ = factory_->CallStaticObject(CREATE_METHOD, ApplicationContext());
    } catch (...) {
        audio_ = AndroidJavaObject();
        Extensions::LogError(*this, engine::ExceptionText(std::current_exception()));
    }
}

AndroidAudio::AndroidAudio(AndroidJavaObject audioObject) : audio_(std::move(audioObject)) {}

// Dispose only resets members, so running it again after an explicit call does no harm.
AndroidAudio::~AndroidAudio() { Dispose(); }

void AndroidAudio::Dispose() {
    factory_.reset();
    audio_ = AndroidJavaObject();
}

template <class T, class Call>
T AndroidAudio::Query(const char* method, T fallback, Call&& call) {
    // A null object is answered without logging; only a call that throws is reported, each time it
    // happens.
    if (audio_.IsNull()) return fallback;
    try {
        return call(method);
    } catch (...) {
        // A plug-in that answers badly must not take the caller down with it.
        Extensions::LogError(*this, "{0} failed: {1}", method, engine::ExceptionText(std::current_exception()));
        return fallback;
    }
}

bool AndroidAudio::IsUsingEarphones() {
    return Query("IsUsingEarphones", false, [this](const char* m) { return audio_.CallBool(m); });
}

double AndroidAudio::GetVolume() {
    return Query("GetVolume", 0.0, [this](const char* m) { return audio_.CallDouble(m); });
}

bool AndroidAudio::HasBackGroundSoundPlaying() {
    return Query("HasBackGroundSoundPlaying", false, [this](const char* m) { return audio_.CallBool(m); });
}

}  // namespace kl
