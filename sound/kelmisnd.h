// Sound, platform-independent: a sound is a data source holding a WAVE file;
// the sound manager plays sounds, each on a buffer of its own.
#pragma once

#include <vector>

#include "kelmiapp.h"

namespace kelmisnd {

class ISoundBuffer : public kelmiapp::IDataSource {
public:
    // The complete WAVE file; owned by whoever created the sound, read at
    // every Initialize.
    std::vector<unsigned char>* data = nullptr;
};

class ISoundManager : public kelmiapp::IManager {
public:
    // A new sound with no owner and no data; the caller owns it until it is
    // added to a manager.
    virtual ISoundBuffer* CreateSound() = 0;
    // Starts the sound from its beginning, once; adds a sound that has no
    // owner. Returns the platform's result, 0 when the manager is silent.
    virtual int Play(ISoundBuffer* sound) = 0;
    // Stops the sound most recently started.
    virtual void Stop() = 0;
};

}  // namespace kelmisnd
