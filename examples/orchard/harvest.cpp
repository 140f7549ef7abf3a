#include "harvest.h"

#include <algorithm>

namespace orchard {

int PointsFor(int kind) {
    static const int points[kFruitKinds] = {1, 2, 3};
    return kind >= 0 && kind < kFruitKinds ? points[kind] : 0;
}

void Harvest::Start() {
    *this = Harvest{};
    phase = Phase::Banner;
    countdown = kBannerFrames;
}

StepResult Harvest::Step(int axis, bool fire, LevelSource& source) {
    StepResult result;
    // The button starts a new game when it goes down, not while it is held:
    // a press that ended the last game does not start the next at once.
    const bool pressed = fire && !fireHeld;
    fireHeld = fire;
    if (phase == Phase::GameOver) {
        if (pressed) {
            Start();
            fireHeld = fire;
        }
        return result;
    }
    MoveBasket(axis);
    if (phase == Phase::Banner) {
        if (--countdown > 0) return result;
        phase = Phase::Playing;
        dropped = 0;
        plan.reset();
        countdown = 0;
    }
    Drop(source);
    Fall(result);
    if (lives <= 0) {
        phase = Phase::GameOver;
        fruits.clear();
        return result;
    }
    // The level is over once all its fruit has fallen and none is left in the air.
    if (plan && dropped >= plan->fruits && fruits.empty()) {
        ++level;
        phase = Phase::Banner;
        countdown = kBannerFrames;
    }
    return result;
}

void Harvest::MoveBasket(int axis) {
    axis = std::clamp(axis, -kAxisRange, kAxisRange);
    if (axis > -kDeadZone && axis < kDeadZone) return;
    basketX = std::clamp(basketX + axis * kBasketSpeed / kAxisRange, 0, kFieldWidth - kBasketWidth);
}

void Harvest::Drop(LevelSource& source) {
    if (!plan) {
        plan = source.Plan(level);
        if (!plan) return;
    }
    if (dropped >= plan->fruits) return;
    if (countdown > 0) {
        --countdown;
        return;
    }
    const std::optional<FruitOrder> order = source.NextFruit(level);
    if (!order) return;
    Fruit fruit;
    fruit.x = order->x;
    fruit.y60 = -kFruitSize * 60;
    fruit.speed = order->speed;
    fruit.kind = order->kind;
    fruits.push_back(fruit);
    ++dropped;
    countdown = plan->interval - 1;
}

void Harvest::Fall(StepResult& result) {
    const int rim = kBasketTop + kRimDepth;
    for (auto it = fruits.begin(); it != fruits.end();) {
        const int bottomBefore = it->Top() + kFruitSize;
        it->y60 += it->speed;
        const int bottom = it->Top() + kFruitSize;
        const int centre = it->x + kFruitSize / 2;
        // Caught when its bottom passes the rim in this step over the basket.
        if (bottomBefore < rim && bottom >= rim && centre >= basketX && centre < basketX + kBasketWidth) {
            score += PointsFor(it->kind);
            ++result.caught;
            it = fruits.erase(it);
        } else if (it->Top() >= kFieldHeight) {
            --lives;
            ++result.missed;
            it = fruits.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace orchard
