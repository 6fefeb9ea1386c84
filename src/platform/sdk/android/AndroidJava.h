#pragma once
// Stand-in of the engine's Java bridge on Android. It answers as a device on which the studio's
// plug-ins are not installed: the player's current activity, its application context and intent
// exist; any other class is not found (AndroidJavaException "java.lang.ClassNotFoundException"),
// and an unknown method or field fails with "java.lang.NoSuchMethodError" / "NoSuchFieldError".
// Off the Android platform kind there is no Java VM, and every call fails.

#include <stdexcept>
#include <string>

#include "platform/sdk/SdkCallLog.h"

namespace sdk::android {

class AndroidJavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AndroidJavaObject {
public:
    // A null reference (what Java hands back for null).
    AndroidJavaObject() = default;
    // A new object of the class; an unknown class throws.
    explicit AndroidJavaObject(const std::string& className);

    bool IsNull() const { return className_.empty(); }
    const std::string& ClassName() const { return className_; }

    // An object-returning method without arguments.
    AndroidJavaObject CallObject(const std::string& methodName) const;
    bool CallBool(const std::string& methodName) const;
    double CallDouble(const std::string& methodName) const;

    static AndroidJavaObject Of(std::string className);

private:
    std::string className_;
};

class AndroidJavaClass {
public:
    static constexpr const char* PLAYER_CLASS = "com.moxel.player.MoxelPlayer";

    // Throws for a class this device does not have.
    explicit AndroidJavaClass(const std::string& className);

    const std::string& ClassName() const { return className_; }
    AndroidJavaObject GetStaticObject(const std::string& fieldName) const;
    // A static method taking one object argument and returning an object (plug-in factories).
    AndroidJavaObject CallStaticObject(const std::string& methodName, const AndroidJavaObject& argument) const;

    static SdkCallLog& CallLog();

private:
    std::string className_;
};

}  // namespace sdk::android
