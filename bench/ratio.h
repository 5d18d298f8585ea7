// Ratios of two pieces of work measured in the same run: batches of each
// are timed in turn (so both see the same machine load), and the ratio is
// the median batch time of the first over the median batch time of the
// second.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nanoseconds of one call of fn, timed over `reps` calls.
template <class Fn>
double batch_ns(Fn& fn, int reps) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; i++) fn();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / reps;
}

struct Paired {
    double a_ns;  // median nanoseconds per call of the work
    double b_ns;  // median nanoseconds per call of the yardstick
    double ratio() const { return a_ns / b_ns; }
};

// Times `batches` batches of `reps` calls of a and of b, alternating.
template <class A, class B>
Paired paired(A a, B b, int reps, int batches = 21) {
    std::vector<double> ta, tb;
    a();  // warm caches and first-use set-up
    b();
    for (int i = 0; i < batches; i++) {
        ta.push_back(batch_ns(a, reps));
        tb.push_back(batch_ns(b, reps));
    }
    return {median(ta), median(tb)};
}

// Median nanoseconds per call of fn alone.
template <class Fn>
double median_ns(Fn fn, int reps, int batches = 21) {
    std::vector<double> t;
    fn();
    for (int i = 0; i < batches; i++) t.push_back(batch_ns(fn, reps));
    return median(t);
}

}  // namespace bench
