#pragma once
// Test support: the most this process has held in memory since a reset, as the kernel counts
// it (Linux), so a test can show what one step cost whatever ran before it.

#include <fstream>
#include <string>

namespace telvaris::testsupport {

// The peak from here on starts at what is held now.
inline void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// In bytes; -1 where it cannot be read.
inline long long peakResidentBytes(const char* field = "VmHWM:")
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size())) * 1024;
    }
    return -1;
}

inline long long residentBytes()
{
    return peakResidentBytes("VmRSS:");
}

} // namespace telvaris::testsupport
