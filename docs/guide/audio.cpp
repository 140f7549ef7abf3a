// Sounds and music: the game keeps the bytes of each WAVE and MIDI file; the
// managers hold the sounds and musics made from them, start them, and delete
// them at the end.
#include <string>
#include <vector>

#include "kelmgame.h"
#include "kelmimid.h"
#include "kelmisnd.h"
#include "kelmwuty.h"

std::vector<unsigned char> ReadFileBytes(const std::string& fileName) {
    kelmwuty::file_mapping file(fileName);
    return std::vector<unsigned char>(file.begin(), file.end());
}

class Audio : public kelmgame::IActor {
public:
    explicit Audio(kelmgame::IGame* game) : game(game) {}

    void Initialize() override {
        popBytes = ReadFileBytes("pop.wav");
        kelmisnd::ISoundManager* sounds = game->GetSoundManager();
        pop = sounds->CreateSound();
        pop->data = &popBytes;
        sounds->Add(pop);

        tuneBytes = ReadFileBytes("tune.mid");
        kelmimid::IMusicManager* music = game->GetMusicManager();
        tune = music->CreateMusic();
        tune->data = &tuneBytes;
        tune->mergeTracks = true;  // a format 1 file: all of its tracks
        music->Add(tune);
        music->current = tune;
        music->loop = true;  // from the loop-end mark back to the loop-start mark
        music->Play();
    }

    void OnLButtonDown(kelmiapp::IDirector*, std::uint32_t, const kelmiapp::CursorPoint*) override {
        game->GetSoundManager()->Play(pop);
    }
    // The tune holds still while the player is elsewhere.
    void OnDeactivate(kelmiapp::IDirector*) override { game->GetMusicManager()->Pause(); }
    void OnActivate(kelmiapp::IDirector*) override { game->GetMusicManager()->Resume(); }
    // Two seconds down to silence, one step a frame.
    void RoundOver() { game->GetMusicManager()->BeginFade(2000); }

    kelmgame::IGame* game;
    // The sound and the music read these at every Initialize: they outlive both.
    std::vector<unsigned char> popBytes, tuneBytes;
    kelmisnd::ISoundBuffer* pop = nullptr;
    kelmimid::IMusicBuffer* tune = nullptr;
};
