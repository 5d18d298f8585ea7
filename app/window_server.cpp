// What the display server says about the program's window, where SDL's own
// record of it can be wrong.  SDL takes a window that it asked to go to full
// screen for the size of the screen at once, and relies on the window
// manager to make it so; under X without a window manager nobody does, and
// the window keeps its size while SDL draws for the screen's.  The window's
// title as window managers read it, which SDL gets wrong for a title beyond
// ASCII (see window_server_title).  The mouse buttons SDL takes for held
// after a message box that took their release (window_server_release_buttons).
// And the window's X id, which a box's process places its box over.
//
// Only X is asked, through the Xlib that SDL has already loaded (the program
// does not link Xlib itself); elsewhere SDL's record stands.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <string.h>

#include <string>

#include "app/shell.h"
#include "host/host.h"

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

struct Xlib {
    decltype(&XGetWindowAttributes) get_attributes = nullptr;
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XGetWindowProperty) get_property = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XChangeProperty) change_property = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XQueryPointer) query_pointer = nullptr;
    decltype(&XSendEvent) send_event = nullptr;
    bool ok = false;
};

const Xlib& xlib() {
    static const Xlib x = [] {
        Xlib l;
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib) return l;
        l.get_attributes = (decltype(&XGetWindowAttributes))dlsym(lib, "XGetWindowAttributes");
        l.intern_atom = (decltype(&XInternAtom))dlsym(lib, "XInternAtom");
        l.get_property = (decltype(&XGetWindowProperty))dlsym(lib, "XGetWindowProperty");
        l.free = (decltype(&XFree))dlsym(lib, "XFree");
        l.change_property = (decltype(&XChangeProperty))dlsym(lib, "XChangeProperty");
        l.flush = (decltype(&XFlush))dlsym(lib, "XFlush");
        l.query_pointer = (decltype(&XQueryPointer))dlsym(lib, "XQueryPointer");
        l.send_event = (decltype(&XSendEvent))dlsym(lib, "XSendEvent");
        l.ok = l.get_attributes && l.intern_atom && l.get_property && l.free && l.change_property && l.flush &&
               l.query_pointer && l.send_event;
        return l;
    }();
    return x;
}

// The X display and window of an SDL window; false when it is no X window.
bool x_window_of(SDL_Window* window, Display** display, Window* xwindow) {
    if (!window || !xlib().ok) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return *display && *xwindow;
}

}  // namespace

bool window_server_size(SDL_Window* window, int* w, int* h) {
    Display* display;
    Window xwindow;
    if (!x_window_of(window, &display, &xwindow)) return false;
    XWindowAttributes attributes;
    if (!xlib().get_attributes(display, xwindow, &attributes)) return false;
    *w = attributes.width;
    *h = attributes.height;
    return true;
}

unsigned long window_server_id(SDL_Window* window) {
    Display* display;
    Window xwindow;
    return x_window_of(window, &display, &xwindow) ? xwindow : 0;
}

int window_manager_running(SDL_Window* window) {
    Display* display;
    Window xwindow;
    if (!x_window_of(window, &display, &xwindow)) return -1;
    XWindowAttributes attributes;
    if (!xlib().get_attributes(display, xwindow, &attributes)) return -1;
    // A window manager of the desktop standard names its check window on the
    // root window; one that does not carries out no full-screen request.
    Atom check = xlib().intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int found = xlib().get_property(display, attributes.root, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                    &after, &data) == Success &&
                type == XA_WINDOW && format == 32 && count == 1;
    if (data) xlib().free(data);
    return found;
}

// SDL converts the title for WM_NAME by the process's locale, which is C
// here (the program never sets one): a UTF-8 title's bytes land there as if
// they were Latin-1 letters, or are given up on, and in both cases SDL then
// leaves _NET_WM_NAME, the name window managers show, as it was.  Written
// here after SDL: _NET_WM_NAME as UTF-8, and WM_NAME, for window managers
// that know only that one, as Latin-1 (STRING), which reads the same in
// every locale.
void window_server_title(SDL_Window* window, const char* utf8) {
    Display* display;
    Window xwindow;
    if (!x_window_of(window, &display, &xwindow)) return;
    const Xlib& x = xlib();
    x.change_property(display, xwindow, x.intern_atom(display, "_NET_WM_NAME", False),
                      x.intern_atom(display, "UTF8_STRING", False), 8, PropModeReplace, (const unsigned char*)utf8,
                      (int)strlen(utf8));
    const std::string latin1 = latin1_title(utf8);
    x.change_property(display, xwindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                      (const unsigned char*)latin1.data(), (int)latin1.size());
    x.flush(display);
}

void window_server_release_buttons(SDL_Window* window) {
    Display* display;
    Window xwindow;
    if (!x_window_of(window, &display, &xwindow)) return;
    const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
    if (!(held & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK))) return;
    Window root, child;
    int root_x, root_y, x, y;
    unsigned int down;
    if (!xlib().query_pointer(display, xwindow, &root, &child, &root_x, &root_y, &x, &y, &down)) return;
    // SDL's buttons 1 to 3 are the X server's.
    for (unsigned button = 1; button <= 3; button++) {
        const unsigned mask = Button1Mask << (button - 1);
        if (!(held & SDL_BUTTON(button)) || (down & mask)) continue;
        XEvent e;
        memset(&e, 0, sizeof e);
        XButtonEvent& b = e.xbutton;
        b.type = ButtonRelease;
        b.display = display;
        b.window = xwindow;
        b.root = root;
        b.time = CurrentTime;
        b.x = x;
        b.y = y;
        b.x_root = root_x;
        b.y_root = root_y;
        b.state = down | mask;
        b.button = button;
        b.same_screen = True;
        // With no event mask the event goes to the window's maker: SDL.
        xlib().send_event(display, xwindow, False, 0, &e);
    }
    xlib().flush(display);
}

#else

bool window_server_size(SDL_Window*, int*, int*) { return false; }
unsigned long window_server_id(SDL_Window*) { return 0; }
int window_manager_running(SDL_Window*) { return -1; }
void window_server_title(SDL_Window*, const char*) {}
void window_server_release_buttons(SDL_Window*) {}

#endif

std::string latin1_title(const char* utf8) {
    std::string out;
    for (size_t i = 0, n = strlen(utf8); i < n;) {
        uint32_t c = '?';
        const size_t len = host_utf8_char(utf8 + i, n - i, &c);
        i += len ? len : 1;
        if (c < 0x100) out += (char)c;
        else out += c >= 0x2010 && c <= 0x2015 ? '-' : '?';  // hyphens and dashes
    }
    return out;
}
