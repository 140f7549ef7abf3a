#include <algorithm>
#include <cstring>
#include <vector>

#include "kelm_exception.h"
#include "kelmwapp.h"
#include "kelmwsnd.h"
#include "wave_file.h"

namespace kelmwsnd {

void WindowsSound::Initialize() {
    auto* manager = dynamic_cast<WindowsSoundManager*>(owner);
    if (!manager || !manager->directSound) return;
    if (!data) throw kelm_exception("サウンドのデータが設定されていません");
    WaveContents wave = ReadWaveFile(data->data(), data->size());

    if (!buffer) {
        // A format chunk may be shorter than the structure DirectSound reads.
        std::vector<unsigned char> format(std::max<std::size_t>(wave.formatSize, sizeof(WAVEFORMATEX)), 0);
        std::memcpy(format.data(), wave.format, wave.formatSize);
        DSBUFFERDESC desc{};
        desc.dwSize = 20;
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;
        desc.dwBufferBytes = wave.sampleSize;
        desc.dwReserved = 0;
        desc.lpwfxFormat = reinterpret_cast<LPWAVEFORMATEX>(format.data());
        if (FAILED(manager->directSound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
            buffer = nullptr;
            throw kelm_exception("サウンドバッファを作成できません");
        }
    }

    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    if (FAILED(buffer->Lock(0, wave.sampleSize, &first, &firstBytes, &second, &secondBytes, 0))) {
        // A failed Initialize is never terminated: the buffer goes now.
        Terminate();
        throw kelm_exception("サウンドバッファをロックできません");
    }
    DWORD head = std::min<DWORD>(firstBytes, wave.sampleSize);
    std::memcpy(first, wave.samples, head);
    if (second) std::memcpy(second, wave.samples + head, std::min<DWORD>(secondBytes, wave.sampleSize - head));
    buffer->Unlock(first, firstBytes, second, secondBytes);
}

void WindowsSound::Terminate() {
    if (buffer) buffer->Release();
    buffer = nullptr;
}

WindowsSoundManager::~WindowsSoundManager() {
    std::vector<kelmiapp::IDataSource*> sounds;
    children.ForEach([&](kelmiapp::IDataSource* sound) {
        if (std::find(sounds.begin(), sounds.end(), sound) == sounds.end()) sounds.push_back(sound);
    });
    for (kelmiapp::IDataSource* sound : sounds) {
        Remove(sound);
        delete sound;
    }
}

void WindowsSoundManager::Initialize() {
    ISoundManager::Initialize();
    if (FAILED(DirectSoundCreate(nullptr, &directSound, nullptr))) {
        directSound = nullptr;
        return;
    }
    auto* windows = dynamic_cast<kelmwapp::IWindowsDirector*>(director);
    HWND window = windows ? windows->GetWindowHandle() : nullptr;
    if (FAILED(directSound->SetCooperativeLevel(window, DSSCL_NORMAL))) {
        // A failed Initialize is never terminated.
        directSound->Release();
        directSound = nullptr;
        throw kelm_exception("DirectSound協調レベルを設定できません");
    }
}

void WindowsSoundManager::Terminate() {
    if (directSound) directSound->Release();
    directSound = nullptr;
    ISoundManager::Terminate();
}

kelmisnd::ISoundBuffer* WindowsSoundManager::CreateSound() { return new WindowsSound; }

int WindowsSoundManager::Play(kelmisnd::ISoundBuffer* sound) {
    if (!directSound) return 0;
    auto* windowsSound = dynamic_cast<WindowsSound*>(sound);
    if (!windowsSound) throw kelm_exception("異なる形式のサウンドを鳴らそうとしています");
    if (!windowsSound->owner) Add(windowsSound);
    if (windowsSound->owner != this) throw kelm_exception("異なったサウンドマネージャで演奏しようとしています");
    // A sound whose file was refused when it was added has no buffer.
    if (!windowsSound->buffer) throw kelm_exception("サウンドバッファを作成できません");
    if (FAILED(windowsSound->buffer->SetCurrentPosition(0))) {
        throw kelm_exception("サウンドの演奏位置を設定できません");
    }
    HRESULT result = windowsSound->buffer->Play(0, 0, 0);
    if (FAILED(result)) throw kelm_exception("サウンドを演奏できません");
    lastPlayed = sound;
    return static_cast<int>(result);
}

void WindowsSoundManager::Stop() {
    if (!directSound || !lastPlayed) return;
    if (auto* sound = dynamic_cast<WindowsSound*>(lastPlayed); sound && sound->buffer) sound->buffer->Stop();
    lastPlayed = nullptr;
}

}  // namespace kelmwsnd
