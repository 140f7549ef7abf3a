// The game layer: a program is a Game<> (one producer, one director, the
// four standard managers) plus actors, managers that the game attaches to
// the director for their creator and deletes when it is destroyed.
#pragma once

#include <set>
#include <type_traits>
#include <vector>

#include "kelmiapp.h"

namespace kelmidsp { class IDisplayManager; }
namespace kelmiinp { class IInputManager; }
namespace kelmisnd { class ISoundManager; }
namespace kelmimid { class IMusicManager; }

namespace kelmgame {

class IActor : public kelmiapp::IManager {
public:
    // Another actor tells this one that something it asked for is done.
    virtual void OnNotify(IActor* sender) { (void)sender; }
};

class IGame : public kelmiapp::IManager {
public:
    ~IGame() override;

    // Attaches the actors queued since the last frame (and detaches and
    // deletes those queued for removal).
    void Update(kelmiapp::IDirector* director) override;

    virtual kelmiapp::IProducer* GetApplication() = 0;
    virtual kelmiapp::IDirector* GetDirector() = 0;
    virtual kelmidsp::IDisplayManager* GetDisplayManager() = 0;
    virtual kelmiinp::IInputManager* GetInputManager() = 0;
    virtual kelmisnd::ISoundManager* GetSoundManager() = 0;
    virtual kelmimid::IMusicManager* GetMusicManager() = 0;

    // Takes ownership, starts the actor at once and attaches it at the next
    // Update. An actor given twice is attached twice and deleted once.
    void AddActor(IActor* actor);

    // Queues an attached actor to be detached, shut down and deleted at the
    // next Update. Actors that are not attached, or already queued, are ignored.
    void RemoveActor(IActor* actor);

    std::set<IActor*> actors;
    std::vector<IActor*> pendingAdditions;
    std::vector<IActor*> pendingRemovals;
};

namespace detail {

// The accessors hand out a manager only as the interface it really is: a
// type argument that is a plain IManager is no display manager.
template <class Interface, class Manager>
Interface* AsInterface(Manager* manager) {
    if constexpr (std::is_convertible_v<Manager*, Interface*>) {
        return manager;
    } else {
        return nullptr;
    }
}

// Unlinks a framework manager from its director, stops it and deletes it.
template <class Node>
void Dismantle(Node*& node) {
    if (!node) return;
    if (auto* parent = kelmiapp::UpLink(node)) parent->Remove(node);
    node->Shutdown();
    delete node;
    node = nullptr;
}

}  // namespace detail

template <class Application, class Director, class DisplayManager, class InputManager, class SoundManager,
          class MusicManager>
class Game : public IGame {
    static_assert(std::is_base_of_v<kelmiapp::IProducer, Application>, "the application must be a producer");
    static_assert(std::is_base_of_v<kelmiapp::IDirector, Director>, "the director must be a director");
    static_assert(std::is_base_of_v<kelmiapp::IManager, DisplayManager> &&
                      std::is_base_of_v<kelmiapp::IManager, InputManager> &&
                      std::is_base_of_v<kelmiapp::IManager, SoundManager> &&
                      std::is_base_of_v<kelmiapp::IManager, MusicManager>,
                  "the four standard managers must be managers");

public:
    // Builds the tree without starting it: the producer's Run starts it.
    Game() : application_(new Application), director_(new Director) {
        application_->Add(director_);
        displayManager_ = new DisplayManager;
        director_->Add(displayManager_);
        inputManager_ = new InputManager;
        director_->Add(inputManager_);
        soundManager_ = new SoundManager;
        director_->Add(soundManager_);
        musicManager_ = new MusicManager;
        director_->Add(musicManager_);
        director_->Add(this);
    }

    ~Game() override {
        if (kelmiapp::IDirector* d = director) {
            d->children.Erase(this);
            director = nullptr;
            if (d->initialized) Shutdown();
        }
        detail::Dismantle(displayManager_);
        detail::Dismantle(inputManager_);
        detail::Dismantle(soundManager_);
        detail::Dismantle(musicManager_);
        detail::Dismantle(director_);
        application_->Shutdown();
        delete application_;
    }

    kelmiapp::IProducer* GetApplication() override { return application_; }
    kelmiapp::IDirector* GetDirector() override { return director_; }
    kelmidsp::IDisplayManager* GetDisplayManager() override {
        return detail::AsInterface<kelmidsp::IDisplayManager>(displayManager_);
    }
    kelmiinp::IInputManager* GetInputManager() override {
        return detail::AsInterface<kelmiinp::IInputManager>(inputManager_);
    }
    kelmisnd::ISoundManager* GetSoundManager() override {
        return detail::AsInterface<kelmisnd::ISoundManager>(soundManager_);
    }
    kelmimid::IMusicManager* GetMusicManager() override {
        return detail::AsInterface<kelmimid::IMusicManager>(musicManager_);
    }

protected:
    Application* application_;
    Director* director_;
    DisplayManager* displayManager_ = nullptr;
    InputManager* inputManager_ = nullptr;
    SoundManager* soundManager_ = nullptr;
    MusicManager* musicManager_ = nullptr;
};

}  // namespace kelmgame
