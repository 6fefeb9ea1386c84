/*
 * Cuts a rectangle out of a texture and works out its size in world units and its texture
 * coordinates. The constructor fits the rectangle into the texture once, and the later
 * calculations use that stored result. The PNG loaders read a file into memory and hand its bytes
 * to FromPng.
 */
#include "platform/engine/ui/Sprite.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace engine {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
    // Binary mode keeps the bytes unchanged on platforms that translate line endings.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Sprite::Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, SpriteBorder border)
    : texture_(std::move(texture)),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : DEFAULT_PIXELS_PER_UNIT),
      border_(border) {
    // Reads the member because the parameter has been moved from. Without a texture both limits
    // are 0 and the rect collapses to nothing.
    float tw = texture_ ? static_cast<float>(texture_->width()) : 0.0f;
    float th = texture_ ? static_cast<float>(texture_->height()) : 0.0f;
    // Edges are clamped one by one, so an overhanging rect shrinks instead of shifting: x 50 with
    // width 30 on a 64 pixel texture becomes 50 to 64, width 14. The normalised pivot then applies
    // to the smaller rect.
    float x0 = std::clamp(rect.xMin(), 0.0f, tw), y0 = std::clamp(rect.yMin(), 0.0f, th);
    float x1 = std::clamp(rect.xMax(), 0.0f, tw), y1 = std::clamp(rect.yMax(), 0.0f, th);
    rect_ = Rect::MinMax(x0, y0, x1, y1);
}

Sprite::~Sprite() = default;

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       SpriteBorder border) {
    return std::make_shared<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit, border);
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture) {
    Rect whole = texture ? Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())) : Rect();
    auto sprite = Create(texture, whole, {0.5f, 0.5f});
    if (texture) sprite->SetName(texture->name());
    return sprite;
}

std::shared_ptr<Sprite> Sprite::FromPng(std::string_view bytes, std::string name) {
    auto texture = Texture2D::FromPng(bytes, name);
    if (!texture) return nullptr;
    // The name is still intact here, as the texture got a copy; the sprite takes the original
    // below.
    auto sprite = Create(texture);
    sprite->SetName(std::move(name));
    return sprite;
}

std::shared_ptr<Texture2D> Sprite::texture() const {
    if (!texture_ || texture_->IsDestroyed()) return nullptr;
    return texture_;
}

Bounds Sprite::bounds() const {
    Vector2 size = rect_.size() / pixelsPerUnit_;
    // The centre is relative to the pivot: a 100 by 50 rect with pivot (0, 0) at 100 pixels per
    // unit has its centre at (0.5, 0.25).
    Vector2 centre = (rect_.size() * 0.5f - pivot()) / pixelsPerUnit_;
    return Bounds(Vector3(centre.x, centre.y, 0), Vector3(size.x, size.y, 0));
}

Rect Sprite::uvRect() const {
    if (!texture_ || texture_->width() == 0 || texture_->height() == 0) return {0, 0, 1, 1};
    float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
    return {rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h};
}

void RegisterImageLoaders() {
    // The static initialiser runs on the first call only, so repeated calls register nothing
    // twice.
    static const bool done = [] {
        Resources::RegisterFileLoader<Texture2D>({".png"}, [](const std::filesystem::path& file, const std::string& name) {
            return Texture2D::FromPng(ReadFile(file), name);
        });
        Resources::RegisterFileLoader<Sprite>({".png"}, [](const std::filesystem::path& file, const std::string& name) {
            return Sprite::FromPng(ReadFile(file), name);
        });
        return true;
    }();
    (void)done;
}

}  // namespace engine
