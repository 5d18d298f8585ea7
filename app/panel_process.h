// Panels in a process of their own.  A message box or the folder chooser is
// shown by a fresh process of the program's own executable, started with
// posix_spawn: no child of the threaded program runs anything but the exec,
// so no lock that one of its threads holds at that moment (the C library's
// locale lock, Xlib's) is copied held into a process that goes on to use it.
// The panel's process gets no descriptor of the program's but standard
// error and its end of a socket; standard input and output are /dev/null.
// The request goes down the socket and the answer comes back on it.  The
// process leads a process group of its own, which the program kills once it
// has the answer or is done with the panel, and when the process ends first
// (killed, or crashed).  However the program ends (killed too, and while
// the process is stopped too), the process dies with it: the kernel kills
// it when the thread that started it ends, which is why the program starts
// its panels on its main thread.  So does every process it forks, SDL's own
// box process and the folder chooser it runs, when the process ends: nothing
// a panel started outlives the program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A message box for SDL_ShowMessageBox in the panel's process.
struct PanelButton {
    unsigned flags;  // SDL_MESSAGEBOX_BUTTON_*
    int id;
    std::string text;
};
struct PanelBox {
    unsigned flags = 0;  // SDL_MESSAGEBOX_*
    std::string title, text;
    std::vector<PanelButton> buttons;
    std::string driver;         // SDL's video driver of the program's window ("" for SDL's choice)
    unsigned long parent = 0;   // the X window the box is placed over; 0: centred on the screen
};

// What the panel's process answers.
struct PanelAnswer {
    bool shown = false;    // the box was shown, or the program ran
    int chosen = -1;       // the box's button chosen; -1 when the box was closed
    int status = 0;        // the program's wait status
    std::string output;    // what the program wrote on standard output, at most kPanelOutputMax bytes
    std::string why;       // why the box was not shown or the program did not run
};
enum : size_t { kPanelOutputMax = 8192 };

// The argument that makes the program's executable a panel's process; the
// program gives it, with the socket as descriptor 3, and nobody else.
extern const char kPanelProcessArgument[];

class PanelProcess {
  public:
    PanelProcess() = default;
    // Ends the process and everything in its group, and reaps it.
    ~PanelProcess();
    PanelProcess(const PanelProcess&) = delete;
    PanelProcess& operator=(const PanelProcess&) = delete;

    // Starts the process for a box, or for running `argv` (argv[0] the
    // program's path, argv[1] on its arguments, starting with its name) with
    // its standard output read.  False when it cannot be started (why()).
    // On a thread that lives as long as the panel: the process is killed
    // when the thread that started it ends.
    bool start_box(const PanelBox& box);
    bool start_run(const std::vector<std::string>& argv);
    // Waits up to timeout_ms for the answer: 1 with *answer, 0 while the
    // panel is open, -1 when the process ended without an answer (why()).
    int wait_answer(int timeout_ms, PanelAnswer* answer);
    const std::string& why() const { return why_; }
    pid_t pid() const { return pid_; }

  private:
    bool start(const std::string& request);
    int end();           // the process's wait status, -1 without one
    bool ended() const;  // the process has ended (it is not reaped yet)
    pid_t pid_ = -1;
    int fd_ = -1;     // the program's end of the socket
    int pidfd_ = -1;  // readable once the process has ended; -1 where the system gives none
    std::string why_;
};
