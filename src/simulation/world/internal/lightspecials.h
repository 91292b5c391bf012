// The handlers of the light specials (lightspecials.cpp); linespecials.cpp puts them in the
// table. Internal to the world.
#pragma once

#include "simulation/world/specialhandlers.h"

LINE_SPECIAL_HANDLER(Light_RaiseByValue);
LINE_SPECIAL_HANDLER(Light_LowerByValue);
LINE_SPECIAL_HANDLER(Light_ChangeToValue);
LINE_SPECIAL_HANDLER(Light_MaxNeighbor);
LINE_SPECIAL_HANDLER(Light_MinNeighbor);
LINE_SPECIAL_HANDLER(Light_Fade);
LINE_SPECIAL_HANDLER(Light_Glow);
LINE_SPECIAL_HANDLER(Light_Flicker);
LINE_SPECIAL_HANDLER(Light_Strobe);
LINE_SPECIAL_HANDLER(Light_StrobeDoom);
LINE_SPECIAL_HANDLER(Light_Stop);
LINE_SPECIAL_HANDLER(Light_ForceLightning);
