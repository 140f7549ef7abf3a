#include "journal_file.h"

#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "command_line.h"

namespace kelmwapp {

namespace {

// Whether the name is one to open: a regular file, or (when it may be made)
// none yet. A pipe or a device would block the start or never end.
bool OpenableFile(const std::string& path, bool mayBeMissing) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return mayBeMissing;
    return !error && status.type() == std::filesystem::file_type::regular;
}

}  // namespace

JournalFile::JournalFile(kelmiapp::IProducer& producer) {
    const std::vector<std::string> arguments = ProgramArguments();
    std::string option;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--record" && arguments[i] != "--replay") continue;
        if (!option.empty()) {
            // About the options, not about one of the files.
            name_.clear();
            throw Refusal("--record と --replay は一度にひとつしか指定できません");
        }
        option = arguments[i];
        if (i + 1 >= arguments.size()) throw Refusal(option + " の後に記録ファイルの名前がありません");
        name_ = arguments[++i];
    }
    if (option.empty()) return;
    try {
        if (option == "--record") {
            OpenRecording();
        } else {
            OpenReplay();
        }
    } catch (const kelmiapp::journal_error& e) {
        throw Refusal(e.what());
    }
    journal_->Attach(producer);
}

JournalFile::~JournalFile() {
    journal_.reset();
    if (file_) std::fclose(file_);
}

void JournalFile::OpenRecording() {
    const std::string path = FromStartFolder(name_);
    if (!OpenableFile(path, true)) throw kelmiapp::journal_error("記録ファイルにできるのは普通のファイルだけです");
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw kelmiapp::journal_error("記録ファイルを作れません");
    journal_ = std::make_unique<kelmiapp::InputJournal>(
        ProgramName(), [this](const unsigned char* bytes, std::size_t size) { Write(bytes, size); });
}

void JournalFile::OpenReplay() {
    const std::string path = FromStartFolder(name_);
    // A missing file is the next step's to report: it cannot be opened.
    if (!OpenableFile(path, true)) throw kelmiapp::journal_error("再生できるのは普通のファイルだけです");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw kelmiapp::journal_error("再生する記録ファイルを開けません");
    std::vector<std::uint8_t> bytes;
    unsigned char block[65536];
    std::size_t got = 0;
    bool tooLarge = false;
    // Read with a limit, so that a file that grows while it is read, or one
    // that is not what it seemed, cannot fill the memory.
    while (!tooLarge && (got = std::fread(block, 1, sizeof block, file)) > 0) {
        tooLarge = bytes.size() + got > kelmiapp::kMostJournalBytes;
        if (!tooLarge) bytes.insert(bytes.end(), block, block + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge) throw kelmiapp::journal_error(kelmiapp::JournalTooLarge());
    if (failed) throw kelmiapp::journal_error("再生する記録ファイルを読めません");
    journal_ = std::make_unique<kelmiapp::InputJournal>(ProgramName(), std::move(bytes));
}

// The first failure stops the run; what follows it is not written.
void JournalFile::Write(const unsigned char* bytes, std::size_t size) {
    if (writeFailed_ || !file_) return;
    if (std::fwrite(bytes, 1, size, file_) != size) {
        writeFailed_ = true;
        throw kelmiapp::journal_error("記録ファイルに書き込めません");
    }
}

void JournalFile::Close() {
    if (!journal_ || journal_->Replaying()) return;
    try {
        journal_->Finish();
    } catch (const kelmiapp::journal_error& e) {
        CloseQuietly();
        throw Refusal(e.what());
    }
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0 && !writeFailed_) throw Refusal("記録ファイルに書き込めません");
}

void JournalFile::CloseQuietly() {
    if (journal_ && !journal_->Replaying()) {
        try {
            journal_->Finish();
        } catch (const kelmiapp::journal_error&) {
            // The run's own failure is the one to report.
        }
    }
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

kelm_exception JournalFile::Refusal(const std::string& why) const {
    return kelm_exception(name_.empty() ? why : why + ": " + name_);
}

std::string JournalFile::ProgramName() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::string name(path, length);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

}  // namespace kelmwapp
