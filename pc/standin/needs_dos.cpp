// Stand-ins for what the DOS services need from parts not built yet.
#include "pc/standin/needs_dos.h"

#include "pc/dos/dos.h"
#include "runtime/rt.h"

u16 dpmi_dos_alloc(u16, u16* largest) {
    if (largest) *largest = 0;
    return 0;
}

// Program execution: no program can run yet.
void dos_exec() {
    set_lo16(R.EAX, 2);
    R.CF = 1;
}
