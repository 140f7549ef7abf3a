// The recording a run makes or plays, as its command line asks:
// "--record FILE" writes every input the game receives to FILE, "--replay
// FILE" runs the game on FILE's input instead of the devices. A relative
// name is taken in the folder the program was started in, as the user who
// typed it means (error.log stays in the program's own folder). Only regular
// files are opened. The file's format and its limits are in input_journal.h.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "input_journal.h"
#include "kelm_exception.h"
#include "kelmiapp.h"

namespace kelmwapp {

class JournalFile {
public:
    // Reads the options and opens the file, attaching its journal to the
    // producer. A refused file or option is thrown as a kelm_exception
    // (Refusal), before anything runs; the entry point shows it.
    explicit JournalFile(kelmiapp::IProducer& producer);
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;
    ~JournalFile();

    // No option: the run neither records nor replays.
    bool Active() const { return journal_ != nullptr; }
    bool Replaying() const { return journal_ && journal_->Replaying(); }

    // Ends a recording with its end record and closes the file; a failure is
    // reported as a refusal is.
    void Close();
    // The same after the run failed: what can be written is, and nothing is
    // reported over the failure that ended the run.
    void CloseQuietly();

    // The report of a journal failure, the file's name as typed after the
    // reason, for the caller to throw.
    kelm_exception Refusal(const std::string& why) const;

    // The program's file name without folder or extension, in lower case:
    // the name a recording carries, so another program's is refused.
    static std::string ProgramName();

private:
    void OpenRecording();
    void OpenReplay();
    void Write(const unsigned char* bytes, std::size_t size);

    std::string name_;
    std::FILE* file_ = nullptr;
    bool writeFailed_ = false;
    std::unique_ptr<kelmiapp::InputJournal> journal_;
};

}  // namespace kelmwapp
