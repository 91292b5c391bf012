// The text form of a player's user info, as it travels in demos and net commands: backslash
// separated names and values, with backslashes and percent signs inside values escaped. Until the
// per-player map of user-info CVars exists, the player record's name is the one entry.
#pragma once

#include <cstdint>

#include "fstring.h"

// The text up to the next backslash or the end; the cursor moves past that backslash.
FString UserInfo_TakeField(const char *&p);
// "\" becomes "%/" and "%" becomes "%%"; Unescape turns both back and keeps any other "%x".
FString UserInfo_Escape(const char *text);
FString UserInfo_Unescape(const char *text);
// Full form: "\name\value" per entry; compact: "\\" and the values in name order.
FString UserInfo_BuildString(int player, bool compact);
// Applies a user-info text to the player; a text not starting with "\" and a player above 7 are
// ignored. announce prints name changes.
void UserInfo_ReadString(int player, const char *text, bool announce);
// Reads a zero-terminated user-info text from a stream that ends at end and applies it; the
// cursor moves past the text and its terminator (to end when there is none).
void D_ReadUserInfoStrings(int player, const uint8_t **stream, const uint8_t *end, bool announce);
// Back to the local settings for the console player (a demo's players had their own).
void UserInfo_SetupAll();
