// moxel64: the application's entry.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "app/shell.h"

// Started with standard input, output or error closed, the program would be
// given those numbers for the first files it opens (the log, a socket, the
// CD image, the connection to the X server), and what it writes to standard
// error would go into them.  Each one closed is opened on /dev/null before
// anything else is opened: a constructor of the first priority a program's
// own may have runs before every other constructor of the executable (the
// panel's process, static objects) and so before main(); the shared
// libraries' own (SDL's) open nothing that stays open.
__attribute__((constructor(101))) static void standard_descriptors_open() {
    // open gives the lowest number that is free: this one, those below it
    // being open.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

static void write_on_a_closed_pipe(int) {}

int main(int argc, char** argv) {
    // Standard error (or the log) may be a pipe whose reader has ended (the
    // program's output piped into head, a launcher's logger gone): a write
    // there fails with EPIPE, which the program's writes let pass, and must
    // not end the program before its message reaches the alert and the log.
    // The signal is caught by a handler that does nothing rather than
    // ignored: an ignored signal stays ignored across an exec, a caught one
    // is back at its default action in the program exec starts (the D-Bus
    // library's dbus-launch, which SDL starts; the panel's process is
    // started with every signal at its default action).
    struct sigaction pipe_action = {};
    pipe_action.sa_handler = write_on_a_closed_pipe;
    pipe_action.sa_flags = SA_RESTART;
    sigemptyset(&pipe_action.sa_mask);
    sigaction(SIGPIPE, &pipe_action, nullptr);
    return app_main(argc, argv);
}
