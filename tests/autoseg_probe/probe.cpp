// A unit that nothing references: it holds only a registration record. If whole-archive linking
// ever stops working, the record vanishes from the section and the registration test fails.
#include "framework/utility/autosegs.h"
#include "autoseg_probe.h"

static AutosegProbeRecord ProbeRecord = {0x5EC7104, "autoseg probe"};
TX_REGISTER_IN(yreg, &ProbeRecord);
