#pragma once
// The median wall time of a few runs of some work, for the benchmarks that print their own
// tables.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace telvaris::bench {

inline double medianMilliseconds(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace telvaris::bench
