// The handlers of the scroll and push specials (scrollspecials.cpp); linespecials.cpp puts them in the
// table. Internal to the world.
#pragma once

#include "simulation/world/specialhandlers.h"

LINE_SPECIAL_HANDLER(Scroll_Wall);
LINE_SPECIAL_HANDLER(Scroll_Texture_Both);
LINE_SPECIAL_HANDLER(Scroll_Floor);
LINE_SPECIAL_HANDLER(Scroll_Ceiling);
LINE_SPECIAL_HANDLER(Sector_SetWind);
LINE_SPECIAL_HANDLER(Sector_SetCurrent);
