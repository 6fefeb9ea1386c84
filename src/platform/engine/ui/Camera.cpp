/*
 * Finds the enabled cameras and converts between screen pixels and world space. Both conversions
 * rest on one number, the world units per pixel at a distance, and on a rotation about the z axis.
 * They apply these in opposite order, so each undoes the other as long as that number is positive.
 */
#include "platform/engine/ui/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/ui/Screen.h"

namespace engine {
namespace {

constexpr double DEG = std::numbers::pi / 180.0;

Vector2 Rotate(Vector2 v, float degrees) {
    double c = std::cos(degrees * DEG), s = std::sin(degrees * DEG);
    return {static_cast<float>(c * v.x - s * v.y), static_cast<float>(s * v.x + c * v.y)};
}

}  // namespace

Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : FindObjectsOfType<Camera>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject()->CompareTag(MAIN_CAMERA_TAG)) return c;
        if (first == nullptr) first = c;
    }
    return first;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : FindObjectsOfType<Camera>()) {
        if (c->isActiveAndEnabled()) out.push_back(c);
    }
    // The stable sort keeps cameras of equal depth in the order they were found.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
    return out;
}

float Camera::aspect() const {
    int w = Screen::width(), h = Screen::height();
    return (w > 0 && h > 0) ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
}

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }
Rect Camera::pixelRect() const { return {0, 0, static_cast<float>(pixelWidth()), static_cast<float>(pixelHeight())}; }

float Camera::WorldUnitsPerPixel(float distance) const {
    int h = pixelHeight();
    if (h <= 0) return 0;
    // Half the visible height. In perspective it grows with distance and is 0 at or behind the
    // eye. An orthographic size of 5 on a screen 1000 pixels high gives 2 * 5 / 1000 = 0.01 units
    // per pixel.
    float halfHeight =
        orthographic_ ? orthographicSize_ : std::max(0.0f, distance) * static_cast<float>(std::tan(fieldOfView_ * 0.5 * DEG));
    return 2.0f * halfHeight / static_cast<float>(h);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Vector3 eye = transform()->position();
    float unit = WorldUnitsPerPixel(screen.z);
    // Offsets are measured from the screen's centre: at 0.01 units per pixel and height 1000, y =
    // 750 lies 2.5 units up before rotation.
    Vector2 fromCentre{(screen.x - pixelWidth() * 0.5f) * unit, (screen.y - pixelHeight() * 0.5f) * unit};
    Vector2 world = Rotate(fromCentre, transform()->rotation());
    return {eye.x + world.x, eye.y + world.y, eye.z + screen.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 eye = transform()->position();
    float distance = world.z - eye.z;
    float unit = WorldUnitsPerPixel(distance);
    Vector2 local = Rotate({world.x - eye.x, world.y - eye.y}, -transform()->rotation());
    // Without a positive scale the division below is impossible, so the screen's centre stands in
    // and z still carries the distance.
    if (unit <= 0) return {pixelWidth() * 0.5f, pixelHeight() * 0.5f, distance};
    return {local.x / unit + pixelWidth() * 0.5f, local.y / unit + pixelHeight() * 0.5f, distance};
}

}  // namespace engine
