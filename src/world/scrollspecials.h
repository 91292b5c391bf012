// The handlers of the scroll specials (scrollspecials.cpp); linespecials.cpp puts them in the
// table. Internal to the world.
#pragma once

#include "specialhandlers.h"

LINE_SPECIAL_HANDLER(Scroll_Wall);
LINE_SPECIAL_HANDLER(Scroll_Texture_Both);
LINE_SPECIAL_HANDLER(Scroll_Floor);
LINE_SPECIAL_HANDLER(Scroll_Ceiling);
