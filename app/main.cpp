// moxel64: the application's entry.
#include <errno.h>
#include <fcntl.h>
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

int main(int argc, char** argv) { return app_main(argc, argv); }
