// Where the block readers and look-ups of other subsystems plug into the MAPINFO reader: the
// intermission, automap, number-table and damage-type blocks, the end-game forms of a `next`
// value, reverb environments and map existence. Each provider fills its entries at start-up; an
// empty entry gives the stand-in behaviour noted beside it.
#pragma once

#include "name.h"

class FMapInfoParser;

struct FMapInfoHooks
{
	// Read one block whose keyword was just read; the parser is in the new syntax. Empty: the
	// block is skipped whole, braces and all.
	void (*ParseIntermission)(FMapInfoParser &parser) = nullptr;
	void (*ParseAutomapColors)(FMapInfoParser &parser, bool overlay) = nullptr;
	void (*ParseDoomEdNums)(FMapInfoParser &parser) = nullptr;
	void (*ParseSpawnNums)(FMapInfoParser &parser) = nullptr;
	void (*ParseConversationIDs)(FMapInfoParser &parser) = nullptr;
	// Damage types are read by their own reader of this library, set in mapinfoparser.cpp.
	void (*ParseDamageDefinition)(FMapInfoParser &parser) = nullptr;

	// The intermission descriptor of an end-game form, the parser positioned on the string just
	// read (further tokens consumed as needed); NAME_None when the string is no such form.
	// Empty: the built-in recogniser of the end-game words, which names the descriptors.
	FName (*ParseEndGame)(FMapInfoParser &parser) = nullptr;
	// Makes the intermission that shows one end picture and returns its name. Empty: the name
	// "@EndPic_" + picture, with no descriptor behind it.
	FName (*CreateEndPicIntermission)(const char *picture) = nullptr;
	// Deletes every intermission descriptor. Empty: nothing to delete.
	void (*ClearIntermissionDescriptors)() = nullptr;

	// The 16-bit id of a reverb environment; -1 when unknown. Empty: every name is unknown.
	int (*FindEnvironmentByName)(const char *name) = nullptr;
	// Whether a map can be opened. Empty: a map lump of that name in the lump directory.
	bool (*MapExists)(const char *mapname) = nullptr;

	void ClearIntermissions()
	{
		if (ClearIntermissionDescriptors != nullptr) ClearIntermissionDescriptors();
	}
};

extern FMapInfoHooks MapInfoHooks;
