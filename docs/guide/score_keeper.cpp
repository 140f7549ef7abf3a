// A manager of the game's own beside the standard four, holding a data
// source: the cascades open the file after the manager has started and
// close it before the manager stops.
#include <cstdio>

#include "kelmiapp.h"

class ScoreFile : public kelmiapp::IDataSource {
public:
    // The base destructor only unlinks: whoever derives releases.
    ~ScoreFile() override { Terminate(); }
    void Initialize() override { file = std::fopen("scores.txt", "a"); }
    void Terminate() override {
        if (file) std::fclose(file);
        file = nullptr;
    }

    std::FILE* file = nullptr;
};

class ScoreKeeper : public kelmiapp::IManager {
public:
    // Added before the manager starts, the file starts with it.
    ScoreKeeper() { Add(&scores); }
    // The last event of a run before the tree shuts down.
    void OnEndLoop(kelmiapp::IDirector*) override {
        if (scores.file) std::fprintf(scores.file, "%d\n", best);
    }

    int best = 0;
    ScoreFile scores;
};

// In the game's Initialize:  GetDirector()->Add(&keeper);
// with `ScoreKeeper keeper;` a member of the game, which outlives the run.
