#include "recording.h"

namespace kelmtest {

EventLog& SharedLog() {
    static EventLog log;
    return log;
}

std::vector<std::string> EventLog::Matching(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& entry : entries)
        if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
    return found;
}

}  // namespace kelmtest
