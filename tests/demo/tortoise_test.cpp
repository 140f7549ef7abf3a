// The tortoise's walks, its animation and its pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "kelm_exception.h"
#include "kelm_testing.h"
#include "recording.h"
#include "tortoise.h"

using kelmidsp::Image24;
using kelmidsp::Point;
using kelmtest::EventLog;
using kelmtest::RecordingActor;

namespace {

struct Walker {
    EventLog log;
    RecordingActor listener{log, "L"};
    Tortoise tortoise{nullptr, nullptr};

    // Updates until told (or the limit) and returns the number of updates.
    int UpdatesUntilTold(int limit) {
        for (int i = 1; i <= limit; ++i) {
            tortoise.Update(nullptr);
            if (!log.entries.empty()) return i;
        }
        return -1;
    }
    void WalkFrom(Point from, Point to, int speed) {
        tortoise.movement = Movement(from, from, 1);
        tortoise.WalkTo(to, &listener, speed);
    }
};

}  // namespace

TEST(Tortoise, FirstWalkCrossesTheFieldDiagonallyIn800Updates) {
    Walker w;
    w.tortoise.movement = Movement(Point(0, 0), Point(640, 480), 1);
    EXPECT_DOUBLE_EQ(w.tortoise.movement.stepX, 0.8);
    EXPECT_DOUBLE_EQ(w.tortoise.movement.stepY, 0.6);
    EXPECT_NEAR(w.tortoise.movement.heading, 0.6435, 1e-4);
    for (int i = 0; i < 799; ++i) w.tortoise.Update(nullptr);
    EXPECT_NE(w.tortoise.movement.x, 640.0);
    w.tortoise.Update(nullptr);
    EXPECT_EQ(w.tortoise.movement.x, 640.0);
    EXPECT_EQ(w.tortoise.movement.y, 480.0);
    EXPECT_TRUE(w.log.entries.empty());
}

TEST(Tortoise, WalksEndOnTheTargetAndTellTheListenerOnce) {
    const struct {
        Point from, to;
        int speed;
        int updates;
        double heading;
    } cases[] = {
        {{100, 100}, {110, 100}, 5, 2, 0.0},        // exactly two steps
        {{0, 0}, {7, 0}, 5, 2, 0.0},                // the second step would pass the target
        {{50, 50}, {50, 10}, 5, 8, -M_PI / 2},      // upwards
        {{30, 40}, {30, 40}, 5, 1, 0.0},            // no distance: told at the next update
    };
    for (const auto& c : cases) {
        Walker w;
        w.WalkFrom(c.from, c.to, c.speed);
        EXPECT_DOUBLE_EQ(w.tortoise.movement.heading, c.heading);
        EXPECT_EQ(w.UpdatesUntilTold(100), c.updates) << c.to.x << "," << c.to.y;
        EXPECT_EQ(w.tortoise.movement.x, c.to.x);
        EXPECT_EQ(w.tortoise.movement.y, c.to.y);
        EXPECT_EQ(w.listener.lastSender, &w.tortoise);
        w.tortoise.Update(nullptr);
        EXPECT_EQ(w.log.entries.size(), 1u) << "told once";
    }
}

TEST(Tortoise, NewWalkStartsFromTheWholePixelAndForgetsTheOldListener) {
    Walker w;
    EventLog otherLog;
    RecordingActor other{otherLog, "Other"};
    w.tortoise.movement = Movement(Point(0, 0), Point(100, 100), 1);
    w.tortoise.listener = &other;
    w.tortoise.Update(nullptr);  // (0.707.., 0.707..)
    w.tortoise.WalkTo(Point(10, 0), &w.listener, 5);
    EXPECT_EQ(w.tortoise.movement.x, 0.0);
    EXPECT_EQ(w.tortoise.movement.y, 0.0);
    EXPECT_EQ(w.UpdatesUntilTold(10), 2);
    EXPECT_TRUE(otherLog.entries.empty());
}

TEST(Tortoise, ListenerMayStartTheNextWalkWhileBeingTold) {
    Walker w;
    w.WalkFrom(Point(0, 0), Point(5, 0), 5);
    w.listener.hook = [&](const std::string& op) {
        if (op == "OnNotify" && w.log.entries.size() == 1) w.tortoise.WalkTo(Point(5, 5), &w.listener, 5);
    };
    w.tortoise.Update(nullptr);
    EXPECT_EQ(w.tortoise.movement.targetY, 5.0);
    EXPECT_EQ(w.tortoise.movement.y, 0.0);  // its first step comes with the next update
    w.tortoise.Update(nullptr);
    EXPECT_EQ(w.log.entries.size(), 2u);
}

TEST(Tortoise, PicturesAlternateEvery20FramesAndTheKeyColourShowsTheField) {
    Tortoise t(nullptr, nullptr);
    for (int n = 0; n < 2; ++n) {
        t.pictures[n].Resize(Point(4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                std::uint8_t* p = t.pictures[n].PixelAt(Point(x, y));
                const bool key = x == 0 || y == 0;
                p[0] = key ? 255 : std::uint8_t(10 + n);
                p[1] = key ? 0 : 20;
                p[2] = key ? 255 : 30;
            }
    }
    t.movement = Movement(Point(2, 3), Point(2, 3), 1);
    Image24 frame;
    frame.Resize(Point(10, 10));
    const struct {
        int frameCount;
        int picture;
    } cases[] = {{1, 0}, {19, 0}, {20, 1}, {39, 1}, {40, 0}};
    for (const auto& c : cases) {
        std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
        t.frameCount = c.frameCount;
        t.Paint(frame);
        EXPECT_EQ(frame.PixelAt(Point(3, 4))[0], 10 + c.picture) << "frameCount " << c.frameCount;
        // The keyed top row and left column leave the field black.
        EXPECT_EQ(frame.PixelAt(Point(2, 3))[0], 0);
        EXPECT_EQ(frame.PixelAt(Point(5, 3))[0], 0);
    }
}

TEST(Tortoise, InitializeReadsBothPicturesOrFailsNamingTheMissingOne) {
    kelm::testing::ResetDesktop();
    const auto home = std::filesystem::current_path();
    std::filesystem::create_directories("no-pictures");
    std::filesystem::current_path("no-pictures");
    Tortoise missing(nullptr, nullptr);
    try {
        missing.Initialize();
        ADD_FAILURE() << "no pictures, yet Initialize succeeded";
    } catch (const kelm_exception& e) {
        EXPECT_EQ(e.message(), "ファイルが見つかりません: Tortoise1.bmp");
    }
    EXPECT_EQ(kelm::testing::Live().kernelHandles, 0);

    std::filesystem::current_path(KELM_ASSET_DIR);
    Tortoise tortoise(nullptr, nullptr);
    tortoise.Initialize();
    std::filesystem::current_path(home);
    EXPECT_EQ(tortoise.pictures[0].GetSize(), Point(48, 48));
    EXPECT_EQ(tortoise.pictures[1].GetSize(), Point(48, 48));
    EXPECT_EQ(tortoise.movement.targetX, 640.0);
    EXPECT_EQ(tortoise.listener, nullptr);
    EXPECT_EQ(kelm::testing::Live().kernelHandles, 0);
}
