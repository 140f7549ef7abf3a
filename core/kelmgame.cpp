#include "kelmgame.h"

#include <algorithm>

namespace kelmgame {

void IGame::AddActor(IActor* actor) {
    pendingAdditions.push_back(actor);
    actor->Startup();
}

void IGame::RemoveActor(IActor* actor) {
    if (!actors.count(actor)) return;
    if (std::find(pendingRemovals.begin(), pendingRemovals.end(), actor) != pendingRemovals.end()) return;
    pendingRemovals.push_back(actor);
}

void IGame::Update(kelmiapp::IDirector* director) {
    // Work on copies: actors created or removed while these run wait for the
    // next frame in the fresh arrays.
    std::vector<IActor*> removals;
    removals.swap(pendingRemovals);
    for (IActor* actor : removals) {
        actors.erase(actor);
        if (actor->director) actor->director->Remove(actor);
        actor->Shutdown();
        // An actor queued again after it was attached must not be attached
        // once it is gone.
        pendingAdditions.erase(std::remove(pendingAdditions.begin(), pendingAdditions.end(), actor),
                               pendingAdditions.end());
        delete actor;
    }

    std::vector<IActor*> additions;
    additions.swap(pendingAdditions);
    for (IActor* actor : additions) {
        director->children.Append(actor);
        actor->director = director;
        if (director->initialized) actor->Startup();
        actors.insert(actor);
    }
}

IGame::~IGame() {
    // Queued actors may stand twice, and may also be attached already: each
    // is deleted exactly once.
    std::set<IActor*> deleted;
    for (IActor* actor : pendingAdditions) {
        if (actors.count(actor) || !deleted.insert(actor).second) continue;
        if (actor->director) actor->director->Remove(actor);
        actor->Shutdown();
        delete actor;
    }
    for (IActor* actor : actors) {
        if (kelmiapp::IDirector* d = actor->director) {
            d->children.Erase(actor);
            actor->director = nullptr;
            if (d->initialized) actor->Shutdown();
        }
        delete actor;
    }
}

}  // namespace kelmgame
