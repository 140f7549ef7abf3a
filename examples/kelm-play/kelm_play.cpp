// kelm-play: plays a Standard MIDI File through the music manager, looping
// between its marks, and WAVE files through the sound manager, in a small
// window of the framework.
//
//   kelm-play [--for SECONDS] [--first-track] FILE...   play: the first MIDI
//       file loops, every track of it merged (--first-track: its first track
//       alone, as the framework reads it by default); the WAVE files are on
//       the number keys 1 to 9 in the order given; P pauses and resumes the
//       music, F fades it out over three seconds; F12 or closing the window
//       ends; --for ends by itself after SECONDS
//   kelm-play --check [--first-track] FILE...   play nothing: read each file
//       as the framework does and print "FILE: ok" or "FILE: " and the
//       framework's error text; the exit status is 1 when any file was refused
//
// A file is a MIDI file when its name ends in .mid or .midi or it begins with
// "MThd"; anything else is taken for a WAVE file. The command line reaches
// WinMain as one string, split here by the system's rules, so a name in
// double quotes may hold spaces. The window's title says what the music does.
#include <windows.h>

#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelm_exception.h"
#include "kelmgame.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "kelmwentry.h"
#include "kelmwinp.h"
#include "kelmwmid.h"
#include "kelmwsnd.h"
#include "kelmwuty.h"

#include "command_line.h"
#include "status_view.h"

namespace {

struct MediaFile {
    std::string name;
    bool midi = false;
    std::vector<unsigned char> bytes;
};

struct Options {
    bool check = false;
    bool firstTrack = false;
    int seconds = 0;  // 0: until the window is closed
    std::vector<std::string> files;
    std::string error;
};

Options ParseCommandLine(const char* commandLine) {
    Options options;
    const std::vector<std::string> words = kelmwapp::SplitCommandLine(commandLine);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--check") {
            options.check = true;
        } else if (word == "--first-track") {
            options.firstTrack = true;
        } else if (word == "--for") {
            char* end = nullptr;
            const long seconds = i + 1 < words.size() ? std::strtol(words[i + 1].c_str(), &end, 10) : 0;
            if (!end || *end || seconds <= 0 || seconds > 86400) {
                options.error = "--for wants a number of seconds";
            } else {
                options.seconds = static_cast<int>(seconds);
                ++i;
            }
        } else {
            options.files.push_back(word);
        }
    }
    if (options.files.empty() && options.error.empty()) options.error = "no files given";
    return options;
}

bool EndsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

// Reads the file through the framework's file mapping, which throws its own text.
MediaFile Load(const std::string& name) {
    MediaFile file;
    file.name = name;
    kelmwuty::file_mapping mapping(name);
    file.bytes.assign(mapping.begin(), mapping.end());
    file.midi = EndsWith(name, ".mid") || EndsWith(name, ".midi") ||
                (file.bytes.size() >= 4 && std::memcmp(file.bytes.data(), "MThd", 4) == 0);
    return file;
}

// Between the framework's CP932 texts and the terminal's and the file
// system's UTF-8.
std::string Convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out(text.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    char* dst = out.data();
    std::size_t inLeft = text.size(), outLeft = out.size();
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
        // A byte that makes no character is passed on as it is.
        *dst++ = *in++;
        --inLeft;
        --outLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string ToUtf8(const std::string& text) { return Convert(text, "UTF-8", "CP932"); }
// A character that CP932 lacks becomes a question mark.
std::string ToCp932(const std::string& text) { return Convert(text, "CP932//TRANSLIT", "UTF-8"); }

template <class Action>
std::string ErrorTextOf(Action action) {
    try {
        action();
    } catch (const kelm_exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

int Check(const std::vector<std::string>& names, bool mergeTracks) {
    // A sound is read into a buffer of a started sound manager, as in a game.
    kelmwsnd::WindowsSoundManager sounds;
    const std::string soundsDown = ErrorTextOf([&] { sounds.Startup(); });
    int refused = 0;
    for (const std::string& name : names) {
        std::string error = ErrorTextOf([&] {
            MediaFile file = Load(name);
            if (file.midi) {
                kelmwmid::WindowsMusic music;
                music.data = &file.bytes;
                music.mergeTracks = mergeTracks;
                music.Initialize();
                return;
            }
            if (!sounds.directSound) throw std::runtime_error("DirectSound is not available" + (soundsDown.empty() ? "" : ": " + soundsDown));
            kelmisnd::ISoundBuffer* sound = sounds.CreateSound();
            sound->data = &file.bytes;
            try {
                sounds.Add(sound);  // started at once: the file is read now
            } catch (...) {
                if (!sound->owner) delete sound;
                throw;
            }
            sounds.Remove(sound);
            delete sound;
        });
        if (!error.empty()) ++refused;
        std::printf("%s: %s\n", name.c_str(), error.empty() ? "ok" : ToUtf8(error).c_str());
    }
    sounds.Shutdown();
    return refused ? 1 : 0;
}

Options& TheOptions() {
    static Options options;
    return options;
}

class KelmPlay;

// Starts the music, keeps the sounds and turns keys into playback. Every
// press counts: the keys are taken from the window's messages as they come
// (its procedure is wrapped), since a tap shorter than a frame slips between
// two of the input manager's snapshots.
class Player : public kelmgame::IActor {
public:
    explicit Player(kelmgame::IGame* game) : game_(game) {}
    ~Player() override {
        if (the_ == this) the_ = nullptr;
    }

    void Initialize() override {
        if (auto* app = dynamic_cast<kelmwapp::IWindowsProducer*>(game_->GetApplication()); app && app->windowHandle) {
            the_ = this;
            next_ = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(app->windowHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeyProcedure)));
        }
        for (const std::string& name : TheOptions().files) files_.push_back(Load(name));
        kelmimid::IMusicManager* music = game_->GetMusicManager();
        kelmisnd::ISoundManager* sound = game_->GetSoundManager();
        for (MediaFile& file : files_) {
            if (file.midi && !music_) {
                music_ = music->CreateMusic();
                music_->data = &file.bytes;
                music_->mergeTracks = !TheOptions().firstTrack;
                musicName_ = file.name.substr(file.name.find_last_of('/') + 1);
                titleName_ = ToCp932(musicName_);
                music->Add(music_);
                music->current = music_;
                music->loop = true;
                music->Play();
            } else if (!file.midi) {
                kelmisnd::ISoundBuffer* s = sound->CreateSound();
                s->data = &file.bytes;
                sound->Add(s);
                sounds_.push_back(s);
            }
        }
        start_ = game_->GetDirector()->GetTime();
        frame_.Resize(kelmidsp::Point(320, 240));
    }

    // The status is painted again only when it changes, and shown every frame.
    void Draw(kelmiapp::IDirector*) override {
        const std::string state = State();
        if (state != painted_) {
            painted_ = state;
            kelmplay::PaintStatus(frame_, musicName_, state, sounds_.size());
        }
        kelmidsp::IDisplayManager* display = game_->GetDisplayManager();
        if (display && display->surface) display->surface->DrawImage(frame_.GetRect(), frame_, frame_.GetRect());
    }

    void Update(kelmiapp::IDirector* director) override {
        kelmimid::IMusicManager* music = game_->GetMusicManager();
        for (const WPARAM key : presses_) {
            if (key == 'P') {
                paused_ ? music->Resume() : music->Pause();
                paused_ = !paused_;
            } else if (key == 'F') {
                music->BeginFade(3000);
                faded_ = true;  // shown once the fade is over
            } else if (key >= '1' && key <= '9' && key - '1' < sounds_.size()) {
                game_->GetSoundManager()->Play(sounds_[key - '1']);
            }
        }
        presses_.clear();
        ShowState();
        const int seconds = TheOptions().seconds;
        if (seconds > 0 && director->GetTime() - start_ >= std::uint32_t(seconds) * 1000 && !closing_) {
            closing_ = true;
            if (auto* app = dynamic_cast<kelmwapp::IWindowsProducer*>(game_->GetApplication()))
                PostMessageA(app->windowHandle, WM_CLOSE, 0, 0);
        }
    }

private:
    // Notes each press (not the keyboard's repeats of a held key), then hands
    // the message on to the window's own procedure.
    static LRESULT CALLBACK KeyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        constexpr LPARAM kRepeat = LPARAM{1} << 30;  // the key was down before
        if (message == WM_KEYDOWN && !(lParam & kRepeat) && the_) the_->presses_.push_back(wParam);
        return CallWindowProcA(next_, window, message, wParam, lParam);
    }

    // What the music does, in a word.
    const char* State() const {
        auto* music = dynamic_cast<kelmwmid::WindowsMusicManager*>(game_->GetMusicManager());
        if (!music_ || !music) return "no music";
        switch (music->state.load()) {
        case kelmwmid::WindowsMusicManager::Closed:
            return "no MIDI output";
        case kelmwmid::WindowsMusicManager::Paused:
            return "paused";
        case kelmwmid::WindowsMusicManager::Playing:
            return music->fading ? "fading" : faded_ ? "faded out" : "playing";
        default:
            return "stopped";
        }
    }

    // The title follows the state; it is set only when it changes. Titles
    // are CP932 like every text of the framework (the dash is compiled so).
    void ShowState() {
        std::string title = "kelm-play";
        if (music_) title += " — " + titleName_;
        title += " — ";
        title += State();
        if (title == title_) return;
        title_ = title;
        game_->GetApplication()->SetTitle(title);
    }

    kelmgame::IGame* game_;
    std::vector<MediaFile> files_;  // the bytes the music and the sounds point into
    kelmimid::IMusicBuffer* music_ = nullptr;
    std::string musicName_;  // UTF-8, as the file system has it
    std::string titleName_;  // the same in CP932
    std::string title_;
    kelmidsp::Image24 frame_;
    std::string painted_;  // the state the frame shows
    bool faded_ = false;
    std::vector<kelmisnd::ISoundBuffer*> sounds_;
    std::vector<WPARAM> presses_;  // since the last update, in order
    static inline Player* the_ = nullptr;  // the one player, while it lives
    static inline WNDPROC next_ = nullptr;
    bool paused_ = false;
    bool closing_ = false;
    std::uint32_t start_ = 0;
};

class KelmPlay
    : public kelmgame::Game<kelmwapp::WindowsApplication, kelmwapp::WindowsMMDirector, kelmwdsp::WindowsDisplayManager,
                            kelmwinp::WindowsInputManager, kelmwsnd::WindowsSoundManager,
                            kelmwmid::WindowsMusicManager> {
public:
    void Initialize() override {
        GetApplication()->SetFullScreen(false);
        GetDisplayManager()->SetMode(320, 240, 24);
        AddActor(new Player(this));
    }
    void OnSetCursor(kelmiapp::IDirector*) override { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    TheOptions() = ParseCommandLine(commandLine);
    const Options& options = TheOptions();
    if (!options.error.empty()) {
        std::fprintf(stderr, "kelm-play: %s\nusage: kelm-play [--for SECONDS] [--first-track] FILE...\n       kelm-play --check [--first-track] FILE...\n",
                     options.error.c_str());
        return 2;
    }
    if (options.check) {
        // Reading needs no window and no loudspeaker: the headless host does.
        setenv("KELM_HOST", "test", 1);
        return Check(options.files, !options.firstTrack);
    }
    // A refused file ends the run; say why here as well as in error.log.
    for (const std::string& name : options.files) {
        const std::string error = ErrorTextOf([&] { Load(name); });
        if (!error.empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), ToUtf8(error).c_str());
            return 1;
        }
    }
    std::printf("kelm-play: 1 to 9 play the WAVE files in the order given, P pauses or resumes the music,\n"
                "           F fades it out over three seconds, F12 or closing the window ends\n");
    std::fflush(stdout);
    return kelmwapp::RunGame<KelmPlay>();
}
