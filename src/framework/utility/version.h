// The engine's name and the version texts shown in banners, window titles, crash reports and
// file headers. The version number is set by the build (TARVEX_VERSION_STRING).
#pragma once

// The program's name as it appears in titles and headers.
#define GAMENAME "Tarvex"

// Each returns a static NUL-terminated text.
const char *GetVersionString();      // the version number, "<unknown version>" when the build set none
const char *GetVersionExtraString(); // extra detail shown in parentheses after it; empty
const char *GetRevisionString();     // the source revision; "0"
const char *GetVersionDescription(); // the full description of the build
