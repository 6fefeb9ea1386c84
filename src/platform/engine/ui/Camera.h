#pragma once
// A camera looking along +z at the x-y plane from its transform's position. Orthographic by
// default: it shows orthographicSize world units above and below its centre (half the visible
// height) and aspect() times that to each side. Sprite renderers, text meshes and world-space
// canvases are seen through it; screen-space overlay canvases are not.
//
// The camera's rotation about the viewer axis is applied; its scale is not.

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Color.h"
#include "platform/engine/ui/Rect.h"

namespace engine {

class Camera : public Behaviour {
public:
    static constexpr const char* MAIN_CAMERA_TAG = "MainCamera";

    // The first enabled camera whose object is tagged "MainCamera"; without one, the first
    // enabled camera; nullptr when there is none.
    static Camera* main();
    // Every enabled camera, lowest depth first.
    static std::vector<Camera*> allCameras();

    bool orthographic() const { return orthographic_; }
    void SetOrthographic(bool value) { orthographic_ = value; }
    float orthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float value) { orthographicSize_ = value; }
    // Vertical field of view in degrees, for a perspective camera.
    float fieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
    float depth() const { return depth_; }
    void SetDepth(float value) { depth_ = value; }
    Color backgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(Color value) { backgroundColor_ = value; }

    // The screen's width over its height (1 while the screen has no size).
    float aspect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    Rect pixelRect() const;

    // Screen pixels (x, y) and a distance along the view (z) to world space, and back. An
    // orthographic camera keeps z as the distance in front of it.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // World units per screen pixel at the given distance (orthographic: everywhere).
    float WorldUnitsPerPixel(float distance = 0) const;

private:
    bool orthographic_ = true;
    float orthographicSize_ = 5;
    float fieldOfView_ = 60;
    float depth_ = 0;
    Color backgroundColor_{0.19f, 0.3f, 0.47f, 1};
};

}  // namespace engine
