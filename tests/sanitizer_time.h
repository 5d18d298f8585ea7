// The time limits of the tests that run the program with its threads (the
// tests under Xvfb, the panels), in a build with a sanitizer.  Under
// ThreadSanitizer every memory access of the program is checked, which makes
// it several times slower, its end after a quit included; AddressSanitizer
// costs about twice the time.  A limit is written as the time it has in the
// ordinary build and passed through time_limit(), the one place that scales
// it; it is never dropped.
#pragma once

namespace sanitizer_time {

#if defined(__SANITIZE_THREAD__)
inline constexpr double kScale = 5;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr double kScale = 2;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr double kScale = 5;
#elif __has_feature(address_sanitizer)
inline constexpr double kScale = 2;
#else
inline constexpr double kScale = 1;
#endif
#else
inline constexpr double kScale = 1;
#endif

}  // namespace sanitizer_time

// `seconds`, a test's time limit in the ordinary build, in this build.
inline constexpr double time_limit(double seconds) { return seconds * sanitizer_time::kScale; }
