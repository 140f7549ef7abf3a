#include "kelmiscr.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace kelmiscr {

namespace {

LUErrorHandler g_gameHandler = nullptr;
int g_errors = 0;
// While the console evaluates, its errors go to standard error instead of the
// game's handler (a box would stop the game for a typing slip).
bool g_toConsole = false;
// While the session asks the context something itself, errors are only counted.
bool g_silent = false;
// The game's handler is showing an error (its box is up).
bool g_showing = false;
// The error shown last and how often it came again since.
std::string g_lastShown;
int g_repeats = 0;
// The session whose log receives the errors shown and their repeats: the
// last one given a log.
ScriptSession* g_logSession = nullptr;
// The error being handled is the session's own, not a script's.
bool g_ownError = false;

// Asks the context something without a word to the game.
class Silently {
public:
    Silently() : was_(g_silent) { g_silent = true; }
    ~Silently() { g_silent = was_; }

private:
    bool was_;
};

std::string ReadText(const std::string& name, bool* ok) {
    std::ifstream in(name, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsDelimiter(char ch) { return std::isspace(static_cast<unsigned char>(ch)) || std::strchr("()[]\";", ch); }

// The name a datum "(define name ...)" or "(define (name ...) ...)" (also
// curried) binds; empty for any other datum.
std::string DefinedName(const std::string& datum) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < datum.size() && std::isspace(static_cast<unsigned char>(datum[i]))) ++i;
    };
    auto token = [&] {
        const std::size_t start = i;
        while (i < datum.size() && !IsDelimiter(datum[i])) ++i;
        return datum.substr(start, i - start);
    };
    skipSpace();
    if (i >= datum.size() || (datum[i] != '(' && datum[i] != '[')) return {};
    ++i;
    skipSpace();
    if (token() != "define") return {};
    skipSpace();
    while (i < datum.size() && (datum[i] == '(' || datum[i] == '[')) {
        ++i;
        skipSpace();
    }
    return token();
}

}  // namespace

void ScriptSession::SetErrorHandler(LUErrorHandler handler) {
    g_gameHandler = handler;
    LUSetErrorHandler(HandleError);
}

int LUCALL ScriptSession::HandleError(const char* message) {
    ++g_errors;
    if (g_silent) return 0;
    if (g_toConsole) {
        std::fprintf(stderr, "%s\n", message);
        std::fflush(stderr);
        return 0;
    }
    if (g_showing) {
        if (g_logSession) g_logSession->WriteLine(std::string(message) + " (ほかのエラーの表示中に起きたため表示しません)");
        return 0;
    }
    if (message == g_lastShown) {
        if (++g_repeats == 1 && g_logSession)
            g_logSession->WriteLine(g_lastShown + " (同じエラーがまた起きました。表示はせず、回数をここに書きます)");
        return 0;
    }
    EndRepeats();
    g_lastShown = message;
    if (g_logSession) g_logSession->LogError(message, !g_ownError);
    if (!g_gameHandler) return 0;
    g_showing = true;
    const int answer = g_gameHandler(message);
    g_showing = false;
    return answer;
}

void ScriptSession::EndRepeats() {
    if (g_repeats > 0 && g_logSession)
        g_logSession->WriteLine(g_lastShown + " (同じエラーが表示の後に " + std::to_string(g_repeats) + " 回起きました)");
    g_repeats = 0;
    g_lastShown.clear();
}

void ScriptSession::Report(const std::string& text) {
    g_ownError = true;
    HandleError(text.c_str());
    g_ownError = false;
}

bool ScriptSession::IsBound(const std::string& name) {
    Silently quiet;
    const int before = g_errors;
    const LUValue symbol = LUReadFromString(context_, name.c_str());
    LURelease(context_, LUEval(context_, symbol));
    LURelease(context_, symbol);
    return g_errors == before;
}

void ScriptSession::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    WriteLog(this, text.data(), static_cast<std::uint32_t>(text.size()));
}

void ScriptSession::LogError(const std::string& line, bool withChain) {
    std::string text = line + "\n";
    if (withChain) {
        // Lumo keeps the chain of the error it reported last, this one.
        Silently quiet;
        std::string chain(LUGetErrorTrace(context_, nullptr, 0), '\0');
        if (!chain.empty()) LUGetErrorTrace(context_, &chain[0], static_cast<std::uint32_t>(chain.size() + 1));
        for (std::size_t at = 0; !chain.empty() && at <= chain.size();) {
            std::size_t end = chain.find('\n', at);
            if (end == std::string::npos) end = chain.size();
            text += "  " + chain.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    WriteLog(this, text.data(), static_cast<std::uint32_t>(text.size()));
}

ScriptSession::ScriptSession(LUContext context) : context_(context) {}

ScriptSession::~ScriptSession() { Release(); }

void ScriptSession::Release() {
    if (g_logSession == this) {
        EndRepeats();
        g_logSession = nullptr;
    }
    if (log_) std::fclose(log_);
    log_ = nullptr;
    if (show_) LURelease(context_, show_);
    show_ = 0;
    consoleFd_ = -1;
}

void ScriptSession::LogOutputTo(const std::string& logName, bool copyToStandardError) {
    logName_ = logName;
    copyLog_ = copyToStandardError;
    LUSetOutput(context_, WriteLog, this);
    g_logSession = this;
}

void LUCALL ScriptSession::WriteLog(void* user, const char* bytes, std::uint32_t length) {
    auto* self = static_cast<ScriptSession*>(user);
    // A text-mode file, so that its lines end as those of "error.log" do.
    if (!self->log_ && !self->logName_.empty()) self->log_ = std::fopen(self->logName_.c_str(), "w");
    if (self->log_) {
        std::fwrite(bytes, 1, length, self->log_);
        // Flushed at once: the trace must survive the program's end, however it ends.
        std::fflush(self->log_);
    }
    if (self->copyLog_) std::fwrite(bytes, 1, length, stderr);
}

void ScriptSession::ReadStamp(Watched& file, std::int64_t* stamp, std::uintmax_t* size) const {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file.name, error);
    *stamp = error ? 0 : static_cast<std::int64_t>(time.time_since_epoch().count());
    *size = std::filesystem::file_size(file.name, error);
    if (error) *size = 0;
}

void ScriptSession::Load(const std::string& fileName) {
    Watched file;
    file.name = fileName;
    ReadStamp(file, &file.stamp, &file.size);
    LURelease(context_, LULoad(context_, fileName.c_str()));
    if (liveReload) files_.push_back(file);
}

void ScriptSession::Poll(bool idle) {
    if (liveReload && --framesToCheck_ <= 0) {
        framesToCheck_ = framesPerCheck;
        for (Watched& file : files_) {
            std::int64_t stamp;
            std::uintmax_t size;
            ReadStamp(file, &stamp, &size);
            if (stamp != file.stamp || size != file.size) {
                file.stamp = stamp;
                file.size = size;
                file.changed = true;
            }
        }
    }
    if (!idle) return;
    for (Watched& file : files_)
        if (file.changed) ReloadFile(file);
}

void ScriptSession::ReloadFile(Watched& file) {
    file.changed = false;
    bool read = false;
    const std::string text = ReadText(file.name, &read);
    // A file caught half-written, or gone, is looked at again at the next check.
    if (!read) return;
    // The script changed: an error it makes is news again.
    EndRepeats();
    std::vector<std::pair<std::size_t, std::size_t>> data;
    std::size_t open = 0;
    if (!SplitData(text, &data, &open)) {
        // Cut short: nothing of it runs; the open form alone is read, so that
        // the reader reports it at its own line.
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(open), '\n'));
        LURelease(context_, LUEvalString(context_, text.c_str() + open, file.name.c_str(), line));
        return;
    }
    // What the text's definitions replace, to be put back if a form fails.
    std::vector<std::pair<LUValue, LUValue>> replaced;  // (symbol, old value), in the text's order
    {
        Silently quiet;
        for (const auto& datum : data) {
            const std::string name = DefinedName(text.substr(datum.first, datum.second - datum.first));
            if (name.empty()) continue;
            const LUValue symbol = LUReadFromString(context_, name.c_str());
            const int before = g_errors;
            const LUValue value = LUEval(context_, symbol);
            if (g_errors == before) {
                replaced.push_back({symbol, value});
            } else {
                LURelease(context_, value);
                LURelease(context_, symbol);
            }
        }
    }
    const int before = g_errors;
    LURelease(context_, LUEvalString(context_, text.c_str(), file.name.c_str(), 1));
    if (g_errors != before) {
        // Backwards, so that a name defined twice ends with its first old value.
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) LUDefine(context_, it->first, it->second);
    }
    for (const auto& [symbol, value] : replaced) {
        LURelease(context_, symbol);
        LURelease(context_, value);
    }
}


bool SplitData(const std::string& text, std::vector<std::pair<std::size_t, std::size_t>>* data, std::size_t* open) {
    data->clear();
    *open = text.size();
    int depth = 0;
    std::size_t begin = 0;
    bool inDatum = false;  // a datum has begun and not yet ended
    const std::size_t n = text.size();
    auto close = [&](std::size_t end) {
        if (depth == 0 && inDatum) {
            data->push_back({begin, end});
            inDatum = false;
        }
    };
    auto start = [&](std::size_t at) {
        if (!inDatum) {
            begin = at;
            inDatum = true;
        }
    };
    for (std::size_t i = 0; i < n;) {
        const char ch = text[i];
        if (ch == ';') {
            while (i < n && text[i] != '\n') ++i;
        } else if (std::isspace(static_cast<unsigned char>(ch))) {
            ++i;
        } else if (ch == '#' && i + 1 < n && text[i + 1] == '|') {
            int level = 1;
            const std::size_t comment = i;
            for (i += 2; level > 0; ++i) {
                if (i + 1 >= n) {
                    *open = inDatum ? begin : comment;
                    return false;
                }
                if (text[i] == '|' && text[i + 1] == '#') --level, ++i;
                else if (text[i] == '#' && text[i + 1] == '|') ++level, ++i;
            }
        } else if (ch == '"') {
            start(i);
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            if (i >= n) {
                *open = begin;
                return false;
            }
            ++i;
            close(i);
        } else if (ch == '(' || ch == '[') {
            start(i);
            ++depth;
            ++i;
        } else if (ch == ')' || ch == ']') {
            ++i;
            // One too many is the reader's to report, not a reason to wait.
            if (depth == 0) {
                start(i - 1);
                close(i);
                continue;
            }
            --depth;
            close(i);
        } else if (ch == '#' && i + 1 < n && (text[i + 1] == '(' || text[i + 1] == ';')) {
            // A vector's opening, or a datum comment that takes the next datum with it.
            start(i);
            i += text[i + 1] == '(' ? 1 : 2;
        } else if (ch == '#' && text.compare(i, 4, "#u8(") == 0) {
            start(i);
            i += 3;
        } else if (ch == '\'' || ch == '`' || ch == ',') {
            // A prefix belongs to the datum after it.
            start(i);
            i += (ch == ',' && i + 1 < n && text[i + 1] == '@') ? 2 : 1;
        } else {
            start(i);
            if (ch == '#' && i + 1 < n && text[i + 1] == '\\') i += 3;  // the character itself, whatever it is
            while (i < n && !IsDelimiter(text[i])) ++i;
            close(i);
        }
    }
    if (inDatum) *open = begin;
    return !inDatum;
}

bool IsComplete(const std::string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> data;
    std::size_t open;
    return SplitData(text, &data, &open) && !data.empty();
}

void ScriptSession::OpenConsole(int fd) {
#ifndef _WIN32
    consoleFd_ = fd;
    if (!show_)
        show_ = LUEval(context_, LUReadFromString(context_,
            "(lambda (value ignored) (call-with-values (lambda () value) (lambda values (for-each (lambda (v) "
            "(if (not (eq? v (if #f #f))) (begin (write v) (newline)))) values))))"));
#else
    (void)fd;
#endif
}

void LUCALL ScriptSession::WriteConsole(void*, const char* bytes, std::uint32_t length) {
    std::fwrite(bytes, 1, length, stdout);
}

void ScriptSession::EvaluateConsoleText(const std::string& text, int line) {
    const bool wasConsole = g_toConsole;
    g_toConsole = true;
    // The value is written where the author typed, not into the log; what
    // the expression itself displays goes there as everything scripts write.
    const int before = g_errors;
    const LUValue value = LUEvalString(context_, text.c_str(), "console", line);
    if (g_errors == before) {
        LUSetOutput(context_, WriteConsole, this);
        LUApply2(context_, show_, value, value);
        std::fflush(stdout);
        if (logName_.empty() && !copyLog_) LUSetOutput(context_, nullptr, nullptr);
        else LUSetOutput(context_, WriteLog, this);
    }
    LURelease(context_, value);
    g_toConsole = wasConsole;
}

void ScriptSession::PollConsole() {
#ifndef _WIN32
    if (consoleFd_ < 0) return;
    for (;;) {
        pollfd ready{consoleFd_, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP))) break;
        char buffer[4096];
        const ssize_t n = read(consoleFd_, buffer, sizeof buffer);
        if (n <= 0) {
            // The other end is closed: what is left is evaluated once.
            consoleFd_ = -1;
            consoleInput_ += '\n';
        } else {
            consoleInput_.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t end;
        while ((end = consoleInput_.find('\n')) != std::string::npos) {
            const std::string line = consoleInput_.substr(0, end + 1);
            consoleInput_.erase(0, end + 1);
            if (consolePending_.empty()) pendingLine_ = consoleLine_ + 1;
            ++consoleLine_;
            consolePending_ += line;
            // Every whole datum is evaluated at once, one value printed each;
            // one left open waits for the next line.
            std::vector<std::pair<std::size_t, std::size_t>> data;
            std::size_t open;
            SplitData(consolePending_, &data, &open);
            int at = pendingLine_;
            std::size_t counted = 0;
            auto countTo = [&](std::size_t index) {
                for (; counted < index; ++counted)
                    if (consolePending_[counted] == '\n') ++at;
            };
            for (const auto& datum : data) {
                countTo(datum.first);
                EvaluateConsoleText(consolePending_.substr(datum.first, datum.second - datum.first), at);
            }
            countTo(open);
            pendingLine_ = at;
            consolePending_.erase(0, open);
        }
        if (consoleFd_ < 0) {
            if (consolePending_.find_first_not_of(" \t\r\n") != std::string::npos)
                EvaluateConsoleText(consolePending_, pendingLine_);
            consolePending_.clear();
            break;
        }
    }
#endif
}

}  // namespace kelmiscr
