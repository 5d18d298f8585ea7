// Stand-ins for what the DOS services need from parts not built yet.
#include "pc/standin/needs_dos.h"

#include "pc/dos/dos.h"
#include "runtime/rt.h"

int kbd_bios_peek(u16*) { return 0; }

u16 kbd_bios_get() {
    u16 w = 0;
    while (!kbd_bios_peek(&w)) {
        rt_poll();
        host_sleep_us(2000);
    }
    return w;
}

u16 dpmi_dos_alloc(u16, u16* largest) {
    if (largest) *largest = 0;
    return 0;
}

void rt_wall_time(struct tm* out) {
    time_t t = time(nullptr);
    localtime_r(&t, out);
}

// Program execution: no program can run yet.
void dos_exec() {
    set_lo16(R.EAX, 2);
    R.CF = 1;
}
