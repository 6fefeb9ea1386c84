/*
 * Imitates a small, fixed part of the Java bridge by comparing class and method names; an object
 * here is no more than its class name. The usual path starts at the player class, takes its
 * current activity, and goes on from there to the application context or the intent. Calls are
 * written to one shared log before they are answered, so those that end in an exception can be
 * seen there too.
 */
#include "platform/sdk/android/AndroidJava.h"

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"

namespace sdk::android {
namespace {

constexpr const char* ACTIVITY = "android.app.Activity";
constexpr const char* APPLICATION = "android.app.Application";
constexpr const char* INTENT = "android.content.Intent";

// Runs ahead of the logging in its callers, so a call made off Android throws without leaving an
// entry.
void RequireVm() {
    if (engine::Application::platform() != engine::RuntimePlatform::Android) {
        throw AndroidJavaException("No Java VM: the Java bridge exists only on Android");
    }
}

// The classes that can be constructed or looked up by name. A name missing here fails in both
// constructors with ClassNotFoundException.
bool KnownClass(const std::string& name) {
    return name == AndroidJavaClass::PLAYER_CLASS || name == ACTIVITY || name == APPLICATION || name == INTENT ||
           name == "android.os.Bundle";
}

}  // namespace

AndroidJavaObject::AndroidJavaObject(const std::string& className) {
    RequireVm();
    AndroidJavaClass::CallLog().Record("new", {{"class", className}});
    if (!KnownClass(className)) throw AndroidJavaException("java.lang.ClassNotFoundException: " + className);
    className_ = className;
}

// Builds the object without the platform check, the log entry or the KnownClass test, so that
// answers made inside the bridge do not show up as "new" calls. An empty name gives a null object.
AndroidJavaObject AndroidJavaObject::Of(std::string className) {
    AndroidJavaObject object;
    object.className_ = std::move(className);
    return object;
}

AndroidJavaObject AndroidJavaObject::CallObject(const std::string& methodName) const {
    RequireVm();
    AndroidJavaClass::CallLog().Record("Call", {{"class", className_}, {"method", methodName}});
    // The null test follows the logging, so a call on a null reference is recorded with an empty
    // class name. Calling a method on the result of getExtras ends here.
    if (IsNull()) throw AndroidJavaException("java.lang.NullPointerException");
    if (className_ == ACTIVITY && methodName == "getApplicationContext") return Of(APPLICATION);
    if (className_ == APPLICATION && methodName == "getApplicationContext") return Of(APPLICATION);
    if (className_ == ACTIVITY && methodName == "getIntent") return Of(INTENT);
    // Launched from the home screen: no extras.
    if (className_ == INTENT && methodName == "getExtras") return AndroidJavaObject();
    throw AndroidJavaException("java.lang.NoSuchMethodError: " + className_ + "." + methodName);
}

// No boolean method is known, so every call throws; on Android it is logged first. CallDouble
// works the same way.
bool AndroidJavaObject::CallBool(const std::string& methodName) const {
    RequireVm();
    AndroidJavaClass::CallLog().Record("Call", {{"class", className_}, {"method", methodName}});
    throw AndroidJavaException("java.lang.NoSuchMethodError: " + className_ + "." + methodName);
}

double AndroidJavaObject::CallDouble(const std::string& methodName) const {
    RequireVm();
    AndroidJavaClass::CallLog().Record("Call", {{"class", className_}, {"method", methodName}});
    throw AndroidJavaException("java.lang.NoSuchMethodError: " + className_ + "." + methodName);
}

AndroidJavaClass::AndroidJavaClass(const std::string& className) : className_(className) {
    RequireVm();
    CallLog().Record("FindClass", {{"class", className}});
    if (!KnownClass(className)) throw AndroidJavaException("java.lang.ClassNotFoundException: " + className);
}

// The log is created on first use, which lets it be reached during static initialisation.
SdkCallLog& AndroidJavaClass::CallLog() {
    static SdkCallLog log("android");
    return log;
}

// The platform was checked when this class object was constructed, so it is not checked again. The
// one field that answers is currentActivity of the player class.
AndroidJavaObject AndroidJavaClass::GetStaticObject(const std::string& fieldName) const {
    CallLog().Record("GetStatic", {{"class", className_}, {"field", fieldName}});
    if (className_ == PLAYER_CLASS && fieldName == "currentActivity") return AndroidJavaObject::Of(ACTIVITY);
    throw AndroidJavaException("java.lang.NoSuchFieldError: " + className_ + "." + fieldName);
}

// Records the argument by class name, which is empty for a null reference, and then throws, as no
// static method is known.
AndroidJavaObject AndroidJavaClass::CallStaticObject(const std::string& methodName, const AndroidJavaObject& argument) const {
    CallLog().Record("CallStatic", {{"class", className_}, {"method", methodName}, {"argument", argument.ClassName()}});
    throw AndroidJavaException("java.lang.NoSuchMethodError: " + className_ + "." + methodName);
}

}  // namespace sdk::android

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_ANDROIDJAVA{"AndroidJava", [] { sdk::android::AndroidJavaClass::CallLog().Clear(); }};
}  // namespace
