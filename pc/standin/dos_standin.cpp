// Stand-in for DOS until its services are built.
#include "runtime/rt.h"

void dos_int21() {
    rt_log("int 21h: unhandled AH=%02x AL=%02x", hi8(R.EAX), lo8(R.EAX));
    set_lo16(R.EAX, 1);
    R.CF = 1;
}
