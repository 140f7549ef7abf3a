// Orchard's rules, apart from the window, the devices and the scripts so
// that they are stepped and tested alone: a basket runs along the bottom of
// the 640 x 480 field, fruit falls from the trees, a catch scores and a miss
// costs a life. Where and how fast the fruit falls, and how much of it makes
// a level, comes from a LevelSource (the game's scripts).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orchard {

inline constexpr int kFieldWidth = 640;
inline constexpr int kFieldHeight = 480;
inline constexpr int kBasketWidth = 64;
inline constexpr int kBasketHeight = 32;
inline constexpr int kBasketTop = 440;
// A fruit falling through the basket's rim, this far below the basket's top
// edge, lands in it.
inline constexpr int kRimDepth = 6;
inline constexpr int kFruitSize = 24;
inline constexpr int kFruitKinds = 3;  // 0 apple, 1 pear, 2 plum
inline constexpr int kStartingLives = 3;
// Pixels a frame at full deflection of the stick.
inline constexpr int kBasketSpeed = 7;
// The stick's range, as DirectInput reports it for the range the framework sets.
inline constexpr int kAxisRange = 1000;
// Deflections smaller than this leave the basket where it is.
inline constexpr int kDeadZone = 200;
// Frames the level's name shows before its fruit starts falling.
inline constexpr int kBannerFrames = 90;

struct LevelPlan {
    int fruits = 0;    // how many fall in the level
    int interval = 0;  // frames from one fruit to the next
};

struct FruitOrder {
    int x = 0;      // the fruit's left edge, 0 to kFieldWidth - kFruitSize
    int speed = 0;  // pixels a second
    int kind = 0;
};

// The game's scripts as the rules see them. Nothing means the scripts could
// not answer now (an error, already reported); the rules ask again later.
class LevelSource {
public:
    virtual ~LevelSource() = default;
    virtual std::optional<LevelPlan> Plan(int level) = 0;
    virtual std::optional<FruitOrder> NextFruit(int level) = 0;
};

struct Fruit {
    int x = 0;
    int y60 = 0;  // the top edge in sixtieths of a pixel: speeds in pixels a second step exactly
    int speed = 0;
    int kind = 0;
    int Top() const { return y60 / 60; }
};

// What one step brought, for the sounds.
struct StepResult {
    int caught = 0;
    int missed = 0;
};

// Points for a fruit of each kind.
int PointsFor(int kind);

class Harvest {
public:
    enum class Phase { Banner, Playing, GameOver };

    // A new game: level 1, no score, every life, the basket in the middle.
    void Start();
    // One logical frame: axis is the stick's x (-kAxisRange to kAxisRange),
    // fire its first button (it starts a new game once this one is over).
    StepResult Step(int axis, bool fire, LevelSource& source);

    Phase phase = Phase::Banner;
    int level = 1;
    int score = 0;
    int lives = kStartingLives;
    int basketX = (kFieldWidth - kBasketWidth) / 2;
    std::vector<Fruit> fruits;
    // The level's plan, once the scripts have given it.
    std::optional<LevelPlan> plan;
    int dropped = 0;     // fruit of this level let fall so far
    int countdown = 0;   // frames to the banner's end or to the next fruit
    bool fireHeld = false;  // the button was down at the last step

private:
    void MoveBasket(int axis);
    void Drop(LevelSource& source);
    void Fall(StepResult& result);
};

}  // namespace orchard
