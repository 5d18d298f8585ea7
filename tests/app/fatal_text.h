// What the fatal path (rt_fatal, host_fatal) tells the user, read whole:
// the run goes on in a child process, whose fatal hook hands the text back
// instead of ending the process.
#pragma once

#include <functional>
#include <string>

#include "host/host.h"
#include "tests/dos_test_util.h"

namespace fataltext {

struct Ended {
    std::string text;
};

// The text the user is shown (as host_fatal hands it to the alert) when
// `run` ends on the fatal path; "no fatal error" when it does not.
inline std::string of(const std::function<void()>& run) {
    return dostest::in_child([&] {
        g_host_hooks.fatal = [](const char* text) { throw Ended{text}; };
        try {
            run();
        } catch (const Ended& e) {
            return e.text;
        }
        return std::string("no fatal error");
    });
}

}  // namespace fataltext
