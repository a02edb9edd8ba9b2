#pragma once
// CPU time of this process's threads from /proc, for the recording benchmarks.
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace swbench {

// The /proc folder of this process's thread named name; "" when none.
inline std::string ThreadFolder(const char* name) {
    std::string found;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            std::string comm;
            std::getline(std::ifstream(task + "/comm"), comm);
            if (comm == name) found = task;
        }
        closedir(d);
    }
    return found;
}

// CPU time of the thread in folder task, in seconds; -1 when unknown.
inline double ThreadCpuSeconds(const std::string& task) {
    if (task.empty()) return -1;
    // schedstat: nanoseconds on the CPU, finer than the clock ticks of stat.
    unsigned long long ns = 0;
    if (std::ifstream(task + "/schedstat") >> ns) return double(ns) * 1e-9;
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    // Fields after the ")" that ends the name: state is field 3, utime 14, stime 15.
    size_t at = stat.rfind(')') + 2;
    long long values[13] = {};
    for (int field = 3; field <= 15 && at < stat.size(); ++field) {
        const size_t end = stat.find(' ', at);
        if (field >= 14) values[field - 14] = std::atoll(stat.substr(at, end - at).c_str());
        at = end + 1;
    }
    return double(values[0] + values[1]) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace swbench
