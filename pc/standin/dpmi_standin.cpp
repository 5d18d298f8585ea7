// Stand-in for the DPMI host until its services are built.
#include "runtime/rt.h"

void dpmi_int31() {
    rt_log("int 31h: unhandled AX=%04x", lo16(R.EAX));
    set_lo16(R.EAX, 0x8001);
    R.CF = 1;
}
