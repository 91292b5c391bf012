// The menu items that depend on what is installed on this machine (sound fonts, patch sets, OPL
// banks) and the device lists (MIDI, OpenAL, Vulkan), added to the menus MENUDEF defined.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

struct FOptionValues;

// Where the generated items come from. The game fills it, since it links the music, sound and
// render libraries the menu core does not; an empty source adds nothing.
struct FDynamicMenuSources
{
	struct FSoundFont
	{
		FString Name;
		// 1 SoundFont, 2 GUS patch set, 4 OPL bank, 8 OPN bank.
		int Kinds = 0;
	};
	void (*SoundFonts)(TDynArray<FSoundFont> &fonts) = nullptr;
	// The music library's built-in OPL banks, by index.
	void (*OplBanks)(TDynArray<FString> &names) = nullptr;
	void (*MidiDevices)(FOptionValues *list) = nullptr;
	void (*OpenALDevices)(FOptionValues *list) = nullptr;
	void (*OpenALResamplers)(FOptionValues *list) = nullptr;
	void (*VulkanDevices)(FOptionValues *list) = nullptr;
	// Whether the OpenAL library could be loaded, for MENUDEF's ifoption(OpenAL). Null: it could
	// not.
	bool (*OpenALLoaded)() = nullptr;
};

extern FDynamicMenuSources DynamicMenuSources;

// Once after MENUDEF was read at start-up.
void M_BuildDynamicMenus();
// A text as one double-quoted console argument: `"` and `\` escaped, so that a name from a file
// on disk can never end its argument and add commands of its own.
FString M_QuotedArgument(const char *text);
