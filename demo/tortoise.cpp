#include "tortoise.h"

#include <climits>
#include <cmath>

#include "kelmwuty.h"
#include "transform_blit.h"

using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

int Sign(double v) { return (v > 0) - (v < 0); }

void LoadPicture(kelmidsp::Image24& picture, const char* name) {
    // The mapping lives exactly as long as the load.
    kelmwuty::file_mapping file(name);
    picture.LoadBmp(file);
}

}  // namespace

Movement::Movement(const Point& from, const Point& to, int speed)
    : targetX(to.x), targetY(to.y), x(from.x), y(from.y) {
    if (from == to) return;
    const double dx = double(to.x) - from.x;
    const double dy = double(to.y) - from.y;
    const double m = std::sqrt(dx * dx + dy * dy);
    stepX = speed * dx / m;
    stepY = speed * dy / m;
    heading = std::atan2(dy, dx);
}

Tortoise::Tortoise(kelmgame::IGame* game, GameMain* owner) : game(game), owner(owner) {}

void Tortoise::Initialize() {
    LoadPicture(pictures[0], "Tortoise1.bmp");
    LoadPicture(pictures[1], "Tortoise2.bmp");
    movement = Movement(Point(0, 0), Point(640, 480), 1);
}

void Tortoise::Update(kelmiapp::IDirector*) {
    // After more than a year of frames the count starts again rather than
    // overflowing, so the picture index stays 0 or 1.
    frameCount = frameCount == INT_MAX ? 0 : frameCount + 1;

    Movement& m = movement;
    if (m.x != m.targetX || m.y != m.targetY) {
        const int sx = Sign(m.targetX - m.x);
        const int sy = Sign(m.targetY - m.y);
        m.x += m.stepX;
        m.y += m.stepY;
        const bool onTarget = m.x == m.targetX && m.y == m.targetY;
        // Still short of the target on both axes: the walk goes on.
        if (!onTarget && Sign(m.targetX - m.x) == sx && Sign(m.targetY - m.y) == sy) return;
        m.x = m.targetX;
        m.y = m.targetY;
    }
    if (listener) {
        // Cleared first: the listener may start the next walk from OnNotify.
        kelmgame::IActor* told = listener;
        listener = nullptr;
        told->OnNotify(this);
    }
}

void Tortoise::WalkTo(const Point& target, kelmgame::IActor* newListener, int speed) {
    listener = newListener;
    movement = Movement(Point(static_cast<int>(movement.x), static_cast<int>(movement.y)), target, speed);
}

void Tortoise::Paint(kelmidsp::Image24& frame) {
    const kelmidsp::Image24& picture = pictures[(frameCount / 20) % 2];
    // An empty picture has no top-left pixel to key on, and nothing to draw.
    if (picture.width == 0 || picture.height == 0) return;
    const Point p(static_cast<int>(movement.x), static_cast<int>(movement.y));
    const Point half(picture.width / 2, picture.height / 2);
    TransformBlit(frame, Point(p.x + half.x, p.y + half.y), Rect(p, picture.GetSize()), picture, half,
                  picture.GetRect(), Colour24::FromPixel(picture.PixelAt(Point(0, 0))), movement.heading, 1.0,
                  1.0);
}
