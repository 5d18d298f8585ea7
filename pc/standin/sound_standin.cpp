// Stand-ins for the sound hardware and MSCDEX until they are built.
#include "runtime/rt.h"

u8 audio_port_in(u16) { return 0xFF; }
void audio_port_out(u16, u8) {}
int audio_irq() { return 7; }
int audio_irq_pending() { return 0; }
int audio_irq_take() { return 0; }
void audio_poll() {}
void dos_int2f() { rt_trace("int 2Fh: AX=%04x (stand-in)", lo16(R.EAX)); }
