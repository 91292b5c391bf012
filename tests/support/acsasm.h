// A small ACS assembler for the tests: writes an object module in any of its forms (the plain
// directory form, the chunked ACSE and compact ACSe forms, and the chunked module wrapped behind a
// plain header) from a short assembly text. Tests build every module they load with it, so each
// fixture keeps its source text. Its p-code table is its own, written from the format's numbers,
// so a test of the interpreter checks one numbering against the other.
//
// Syntax, one statement a line; ';' starts a comment:
//   module plain|chunked|compact|wrapped|wrappedcompact
//   script 5 open [args 2] [vars 30] [net]     script "name" enter ...  (type name or number)
//   function Name [args N] [locals N] [return]  import function Name [args N] [return]
//   @label:                                     a code position
//   PushWord 5 / Jump @label / LoadMapVar 3     a p-code by name and its operands; "text" is
//                                               the string's index, @label a code offset; w:N,
//                                               s:N and b:N force a word, selector or byte
//   case 1 @a 2 @b                               after JumpTableSorted: its sorted pairs
//   bytes 1 2 255 / words 7 8                   raw code
//   mapvar 3 = 7 [8 9]                           MINI        array 2 size 10 [= 1 2 3]  ARAY, AINI
//   export name                                  MEXP entry  import var 3 name          MIMP
//   import array 2 8 name                        AIMP        mstr 3 / astr 2             MSTR, ASTR
//   atag 2 0 1 2                                 ATAG        jumppoint @label            JUMP
//   string "text"   encrypt   load NAME          STRL (STRE with encrypt), LOAD
//   chunk XXXX 1 2 3                             a raw chunk appended as it stands
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace acsasm
{
	// Turns assembly text into the bytes of an ACS module in two passes over one FAssembler
	// object. Parse splits the source into lines and tokens, and Statement appends code bytes or
	// fills the lists of scripts, functions, strings and variables. When the text has been read,
	// the label operands in the code are patched, and Write puts the header, the code and then a
	// directory or chunks behind one another. Addresses are counted from the start of the module,
	// so positions in the code buffer get 8 added for the header. The module statement sets
	// operand widths and has to come before the code it applies to.
	struct FPCodeInfo
	{
		int Number;
		const char *Name;
		// Operand kinds in order: w word, s selector, b byte, L byte list, T sorted case table,
		// I built-in call (argument count and index).
		const char *Operands;
	};

	// Built on first use and shared by all callers. The numbers have gaps, such as 105 to 117, so
	// an entry's position is not its number and lookups have to search. The table is never changed
	// afterwards, so pointers into it stay valid.
	inline const std::vector<FPCodeInfo> &PCodeTable()
	{
		static const std::vector<FPCodeInfo> table = {
		    {0, "NoOp", ""},
		    {1, "EndScript", ""},
		    {2, "PauseScript", ""},
		    {3, "PushWord", "w"},
		    {4, "Special1", "s"},
		    {5, "Special2", "s"},
		    {6, "Special3", "s"},
		    {7, "Special4", "s"},
		    {8, "Special5", "s"},
		    {9, "Special1Imm", "sw"},
		    {10, "Special2Imm", "sww"},
		    {11, "Special3Imm", "swww"},
		    {12, "Special4Imm", "swwww"},
		    {13, "Special5Imm", "swwwww"},
		    {14, "Add", ""},
		    {15, "Subtract", ""},
		    {16, "Multiply", ""},
		    {17, "Divide", ""},
		    {18, "Remainder", ""},
		    {19, "IsEqual", ""},
		    {20, "IsNotEqual", ""},
		    {21, "IsLess", ""},
		    {22, "IsGreater", ""},
		    {23, "IsLessOrEqual", ""},
		    {24, "IsGreaterOrEqual", ""},
		    {25, "StoreLocal", "s"},
		    {26, "StoreMapVar", "s"},
		    {27, "StoreWorldVar", "s"},
		    {28, "LoadLocal", "s"},
		    {29, "LoadMapVar", "s"},
		    {30, "LoadWorldVar", "s"},
		    {31, "AddToLocal", "s"},
		    {32, "AddToMapVar", "s"},
		    {33, "AddToWorldVar", "s"},
		    {34, "SubFromLocal", "s"},
		    {35, "SubFromMapVar", "s"},
		    {36, "SubFromWorldVar", "s"},
		    {37, "MulIntoLocal", "s"},
		    {38, "MulIntoMapVar", "s"},
		    {39, "MulIntoWorldVar", "s"},
		    {40, "DivIntoLocal", "s"},
		    {41, "DivIntoMapVar", "s"},
		    {42, "DivIntoWorldVar", "s"},
		    {43, "ModIntoLocal", "s"},
		    {44, "ModIntoMapVar", "s"},
		    {45, "ModIntoWorldVar", "s"},
		    {46, "IncrementLocal", "s"},
		    {47, "IncrementMapVar", "s"},
		    {48, "IncrementWorldVar", "s"},
		    {49, "DecrementLocal", "s"},
		    {50, "DecrementMapVar", "s"},
		    {51, "DecrementWorldVar", "s"},
		    {52, "Jump", "w"},
		    {53, "JumpIfTrue", "w"},
		    {54, "PopValue", ""},
		    {55, "Sleep", ""},
		    {56, "SleepImm", "w"},
		    {57, "RandomRange", ""},
		    {58, "RandomRangeImm", "ww"},
		    {59, "CountThings", ""},
		    {60, "CountThingsImm", ""},
		    {61, "WaitForTag", ""},
		    {62, "WaitForTagImm", "w"},
		    {63, "WaitForPolyobj", ""},
		    {64, "WaitForPolyobjImm", "w"},
		    {65, "SetFloorFlat", ""},
		    {66, "SetFloorFlatImm", "ww"},
		    {67, "SetCeilingFlat", ""},
		    {68, "SetCeilingFlatImm", "ww"},
		    {69, "RestartScript", ""},
		    {70, "LogicalAnd", ""},
		    {71, "LogicalOr", ""},
		    {72, "BitAnd", ""},
		    {73, "BitOr", ""},
		    {74, "BitXor", ""},
		    {75, "LogicalNot", ""},
		    {76, "ShiftLeft", ""},
		    {77, "ShiftRight", ""},
		    {78, "Negate", ""},
		    {79, "JumpIfFalse", "w"},
		    {80, "PushLineSide", ""},
		    {81, "WaitForScript", ""},
		    {82, "WaitForScriptImm", "w"},
		    {83, "EraseActivationLineSpecial", ""},
		    {84, "JumpIfCase", "ww"},
		    {85, "BeginText", ""},
		    {86, "ShowText", ""},
		    {87, "AppendString", ""},
		    {88, "AppendNumber", ""},
		    {89, "AppendChar", ""},
		    {90, "CountPlayers", ""},
		    {91, "PushGameMode", ""},
		    {92, "PushSkill", ""},
		    {93, "PushLevelTime", ""},
		    {94, "PlaySectorSound", ""},
		    {95, "PlayAmbientSound", ""},
		    {96, "StartSoundSequence", ""},
		    {97, "AssignLineTexture", ""},
		    {98, "AssignLineBlocking", ""},
		    {99, "AssignLineSpecial", ""},
		    {100, "PlayThingSounds", ""},
		    {101, "ShowTextBold", ""},
		    {102, "PlayActivatorSound", ""},
		    {103, "PlayLocalAmbientSound", ""},
		    {104, "AssignLineMonsterBlocking", ""},
		    {118, "PushIsNetGame", ""},
		    {119, "PushActivatorTeam", ""},
		    {120, "PushActivatorHealth", ""},
		    {121, "PushActivatorArmor", ""},
		    {122, "PushActivatorFrags", ""},
		    {131, "AppendName", ""},
		    {132, "PlaySongShortForm", ""},
		    {133, "RejectConsoleCommandImm", ""},
		    {134, "RejectConsoleCommand", ""},
		    {135, "PushIsSinglePlayer", ""},
		    {136, "FixedMultiply", ""},
		    {137, "FixedDivide", ""},
		    {138, "StoreLevelGravity", ""},
		    {139, "StoreLevelGravityImm", "w"},
		    {140, "StoreLevelAirControl", ""},
		    {141, "StoreLevelAirControlImm", "w"},
		    {142, "ClearActivatorInventory", ""},
		    {143, "GiveActivatorInventory", ""},
		    {144, "GiveActivatorInventoryImm", ""},
		    {145, "TakeActivatorInventory", ""},
		    {146, "TakeActivatorInventoryImm", ""},
		    {147, "CheckActivatorInventory", ""},
		    {148, "CheckActivatorInventoryImm", ""},
		    {149, "SpawnAt", ""},
		    {150, "SpawnAtImm", ""},
		    {151, "SpawnAtSpot", ""},
		    {152, "SpawnAtSpotImm", ""},
		    {153, "PlaySong", ""},
		    {154, "PlaySongImm", ""},
		    {155, "PlayLocalSong", ""},
		    {156, "PlayLocalSongImm", ""},
		    {157, "AppendFixed", ""},
		    {158, "AppendLocalized", ""},
		    {159, "BeginHudMessage", ""},
		    {160, "MarkHudOptions", ""},
		    {161, "ShowHudMessage", ""},
		    {162, "ShowHudMessageBold", ""},
		    {165, "SetHudFont", ""},
		    {166, "SetHudFontImm", "w"},
		    {167, "PushOneByte", "b"},
		    {168, "Special1ImmByte", "bb"},
		    {169, "Special2ImmByte", "bbb"},
		    {170, "Special3ImmByte", "bbbb"},
		    {171, "Special4ImmByte", "bbbbb"},
		    {172, "Special5ImmByte", "bbbbbb"},
		    {173, "SleepImmByte", "b"},
		    {174, "RandomRangeImmByte", "bb"},
		    {175, "PushByteList", "L"},
		    {176, "PushTwoBytes", "bb"},
		    {177, "PushThreeBytes", "bbb"},
		    {178, "PushFourBytes", "bbbb"},
		    {179, "PushFiveBytes", "bbbbb"},
		    {180, "AssignThingSpecial", ""},
		    {181, "StoreGlobalVar", "s"},
		    {182, "LoadGlobalVar", "s"},
		    {183, "AddToGlobalVar", "s"},
		    {184, "SubFromGlobalVar", "s"},
		    {185, "MulIntoGlobalVar", "s"},
		    {186, "DivIntoGlobalVar", "s"},
		    {187, "ModIntoGlobalVar", "s"},
		    {188, "IncrementGlobalVar", "s"},
		    {189, "DecrementGlobalVar", "s"},
		    {190, "FadeScreenTo", ""},
		    {191, "FadeScreenRange", ""},
		    {192, "CancelScreenFade", ""},
		    {193, "PlayMovieStub", ""},
		    {194, "SetFloorWatcher", ""},
		    {195, "SetCeilingWatcher", ""},
		    {196, "PushActorX", ""},
		    {197, "PushActorY", ""},
		    {198, "PushActorElevation", ""},
		    {199, "BeginTranslation", ""},
		    {200, "TranslationIndexRange", ""},
		    {201, "TranslationColorRange", ""},
		    {202, "CommitTranslation", ""},
		    {203, "CallModuleFunction", "s"},
		    {204, "CallModuleFunctionDiscard", "s"},
		    {205, "ReturnNothing", ""},
		    {206, "ReturnWithValue", ""},
		    {207, "LoadMapArray", "s"},
		    {208, "StoreMapArray", "s"},
		    {209, "AddToMapArray", "s"},
		    {210, "SubFromMapArray", "s"},
		    {211, "MulIntoMapArray", "s"},
		    {212, "DivIntoMapArray", "s"},
		    {213, "ModIntoMapArray", "s"},
		    {214, "IncrementMapArray", "s"},
		    {215, "DecrementMapArray", "s"},
		    {216, "Duplicate", ""},
		    {217, "SwapTop", ""},
		    {220, "FixedSine", ""},
		    {221, "FixedCosine", ""},
		    {222, "VectorToAngle", ""},
		    {223, "CheckActivatorWeapon", ""},
		    {224, "SetActivatorWeapon", ""},
		    {225, "PoolModuleString", ""},
		    {226, "LoadWorldArray", "s"},
		    {227, "StoreWorldArray", "s"},
		    {228, "AddToWorldArray", "s"},
		    {229, "SubFromWorldArray", "s"},
		    {230, "MulIntoWorldArray", "s"},
		    {231, "DivIntoWorldArray", "s"},
		    {232, "ModIntoWorldArray", "s"},
		    {233, "IncrementWorldArray", "s"},
		    {234, "DecrementWorldArray", "s"},
		    {235, "LoadGlobalArray", "s"},
		    {236, "StoreGlobalArray", "s"},
		    {237, "AddToGlobalArray", "s"},
		    {238, "SubFromGlobalArray", "s"},
		    {239, "MulIntoGlobalArray", "s"},
		    {240, "DivIntoGlobalArray", "s"},
		    {241, "ModIntoGlobalArray", "s"},
		    {242, "IncrementGlobalArray", "s"},
		    {243, "DecrementGlobalArray", "s"},
		    {244, "ChangeMarineWeapon", ""},
		    {245, "SetActorPropertyByTid", ""},
		    {246, "GetActorPropertyByTid", ""},
		    {247, "PushPlayerNumber", ""},
		    {248, "PushActivatorTid", ""},
		    {249, "ChangeMarineSprite", ""},
		    {250, "PushScreenWidth", ""},
		    {251, "PushScreenHeight", ""},
		    {252, "LaunchProjectileByType", ""},
		    {253, "StringLength", ""},
		    {254, "AssignHudSize", ""},
		    {255, "ReadCVar", ""},
		    {256, "JumpTableSorted", "T"},
		    {257, "SetResult", ""},
		    {258, "PushLineRowOffset", ""},
		    {259, "PushActorFloorHeight", ""},
		    {260, "PushActorAngle", ""},
		    {261, "PushSectorFloorHeight", ""},
		    {262, "PushSectorCeilingHeight", ""},
		    {263, "Special5Result", "s"},
		    {264, "PushSigilPieces", ""},
		    {265, "PushLevelInfo", ""},
		    {266, "ReplaceSkyTextures", ""},
		    {267, "PushPlayerInGame", ""},
		    {268, "PushPlayerIsBot", ""},
		    {269, "SetCameraTexture", ""},
		    {270, "LogText", ""},
		    {271, "PushAmmoCapacity", ""},
		    {272, "AssignAmmoCapacity", ""},
		    {273, "AppendMapChars", ""},
		    {274, "AppendWorldChars", ""},
		    {275, "AppendGlobalChars", ""},
		    {276, "SetActorAngleByTid", ""},
		    {280, "LaunchProjectileByName", ""},
		    {281, "PushSectorLightLevel", ""},
		    {282, "PushActorCeilingHeight", ""},
		    {283, "MoveActorTo", ""},
		    {284, "ClearInventoryByTid", ""},
		    {285, "GiveInventoryByTid", ""},
		    {286, "TakeInventoryByTid", ""},
		    {287, "CheckInventoryByTid", ""},
		    {288, "CountThingsByName", ""},
		    {289, "SpawnAtSpotFacing", ""},
		    {290, "PushPlayerClass", ""},
		    {291, "AndIntoLocal", "s"},
		    {292, "AndIntoMapVar", "s"},
		    {293, "AndIntoWorldVar", "s"},
		    {294, "AndIntoGlobalVar", "s"},
		    {295, "AndIntoMapArray", "s"},
		    {296, "AndIntoWorldArray", "s"},
		    {297, "AndIntoGlobalArray", "s"},
		    {298, "XorIntoLocal", "s"},
		    {299, "XorIntoMapVar", "s"},
		    {300, "XorIntoWorldVar", "s"},
		    {301, "XorIntoGlobalVar", "s"},
		    {302, "XorIntoMapArray", "s"},
		    {303, "XorIntoWorldArray", "s"},
		    {304, "XorIntoGlobalArray", "s"},
		    {305, "OrIntoLocal", "s"},
		    {306, "OrIntoMapVar", "s"},
		    {307, "OrIntoWorldVar", "s"},
		    {308, "OrIntoGlobalVar", "s"},
		    {309, "OrIntoMapArray", "s"},
		    {310, "OrIntoWorldArray", "s"},
		    {311, "OrIntoGlobalArray", "s"},
		    {312, "ShlIntoLocal", "s"},
		    {313, "ShlIntoMapVar", "s"},
		    {314, "ShlIntoWorldVar", "s"},
		    {315, "ShlIntoGlobalVar", "s"},
		    {316, "ShlIntoMapArray", "s"},
		    {317, "ShlIntoWorldArray", "s"},
		    {318, "ShlIntoGlobalArray", "s"},
		    {319, "ShrIntoLocal", "s"},
		    {320, "ShrIntoMapVar", "s"},
		    {321, "ShrIntoWorldVar", "s"},
		    {322, "ShrIntoGlobalVar", "s"},
		    {323, "ShrIntoMapArray", "s"},
		    {324, "ShrIntoWorldArray", "s"},
		    {325, "ShrIntoGlobalArray", "s"},
		    {326, "PushPlayerInfo", ""},
		    {327, "ChangeLevelTo", ""},
		    {328, "DamageSectorActors", ""},
		    {329, "ReplaceLevelTextures", ""},
		    {330, "BitNot", ""},
		    {331, "PushActorPitch", ""},
		    {332, "SetActorPitchByTid", ""},
		    {333, "AppendKeyBinding", ""},
		    {334, "SetActorStateByTid", ""},
		    {335, "DamageThingsByTid", ""},
		    {336, "UseActivatorInventory", ""},
		    {337, "UseInventoryByTid", ""},
		    {338, "TestActorCeilingTexture", ""},
		    {339, "TestActorFloorTexture", ""},
		    {340, "PushActorLightLevel", ""},
		    {341, "ChangeMugShotState", ""},
		    {342, "CountThingsInSector", ""},
		    {343, "CountThingsByNameInSector", ""},
		    {344, "PushPlayerCameraTid", ""},
		    {345, "MorphActors", ""},
		    {346, "UnmorphActors", ""},
		    {347, "PushPlayerInput", ""},
		    {348, "PushActorKindBits", ""},
		    {349, "AppendBinary", ""},
		    {350, "AppendHex", ""},
		    {351, "InvokeBuiltin", "I"},
		    {352, "EndTextAsString", ""},
		    {353, "AppendMapCharRange", ""},
		    {354, "AppendWorldCharRange", ""},
		    {355, "AppendGlobalCharRange", ""},
		    {356, "CopyStringToMapArray", ""},
		    {357, "CopyStringToWorldArray", ""},
		    {358, "CopyStringToGlobalArray", ""},
		    {359, "PushModuleFunctionRef", "s"},
		    {360, "CallModuleFunctionRef", ""},
		    {361, "WaitForNamedScript", ""},
		    {362, "TranslationDesaturateRange", ""},
		    {363, "JumpToPoint", ""},
		    {364, "StoreLocalArray", "s"},
		    {365, "LoadLocalArray", "s"},
		    {366, "AddToLocalArray", "s"},
		    {367, "SubFromLocalArray", "s"},
		    {368, "MulIntoLocalArray", "s"},
		    {369, "DivIntoLocalArray", "s"},
		    {370, "ModIntoLocalArray", "s"},
		    {371, "IncrementLocalArray", "s"},
		    {372, "DecrementLocalArray", "s"},
		    {373, "AndIntoLocalArray", "s"},
		    {374, "XorIntoLocalArray", "s"},
		    {375, "OrIntoLocalArray", "s"},
		    {376, "ShlIntoLocalArray", "s"},
		    {377, "ShrIntoLocalArray", "s"},
		    {378, "AppendLocalChars", ""},
		    {379, "AppendLocalCharRange", ""},
		    {380, "CopyStringToLocalArray", ""},
		    {381, "Special5Word", "w"},
		    {382, "Special5WordResult", "w"},
		    {383, "TranslationColorizeRange", ""},
		    {384, "TranslationTintRange", ""},
		};
		return table;
	}

	// Ignores case, so pushword finds PushWord. An unknown name gives null, which Statement turns
	// into an error with the line number.
	inline const FPCodeInfo *FindPCode(const std::string &name)
	{
		for (const FPCodeInfo &info : PCodeTable())
			if (strcasecmp(info.Name, name.c_str()) == 0) return &info;
		return nullptr;
	}

	// Gives null for a number in one of the table's gaps, for example 105.
	inline const FPCodeInfo *FindPCode(int number)
	{
		for (const FPCodeInfo &info : PCodeTable())
			if (info.Number == number) return &info;
		return nullptr;
	}

	// The form decides the fourth header byte, the width of p-codes and selectors, and the layout
	// of script entries. Compact() and Wrapped() split it into these two questions.
	enum class EForm
	{
		Plain,
		Chunked,
		Compact,
		Wrapped,
		WrappedCompact,
	};

	// Holds the state of a single module. Lists only grow and labels stay, so each Assemble call
	// starts with a fresh object.
	class FAssembler
	{
	public:
		// The module of the text; throws std::runtime_error naming the line on a mistake.
		static std::vector<uint8_t> Assemble(const std::string &source)
		{
			FAssembler a;
			// Must come before Write, which is const and relies on patched code and a complete
			// label map.
			a.Parse(source);
			return a.Write();
		}

		// The code bytes of one p-code with its operands as given, for pinning encodings.
		static std::vector<uint8_t> EncodePCode(int number, bool compact)
		{
			// Needs no assembler state: the result is the number alone, 4 bytes long, or 1 or 2 in
			// compact form, without a module header.
			std::vector<uint8_t> out;
			PutPCode(out, number, compact);
			return out;
		}

	private:
		// A named script keeps Number at 0 and gets a negative number when the chunks are written.
		// Vars at -1 means that no count was given, which leaves the script out of SVCT.
		struct Script
		{
			int Number = 0;
			std::string Name;
			int Type = 0, Args = 0, Vars = -1;
			bool Net = false;
			uint32_t Address = 0;
		};
		// Its place in the list is its index in both FUNC and FNAM. An imported function has no
		// code here and keeps address 0.
		struct Function
		{
			std::string Name;
			int Args = 0, Locals = 0;
			bool Return = false, Imported = false;
			uint32_t Address = 0;
		};
		// A label operand still to be filled in: At is the place of its four bytes in Code. The
		// line is stored because LineNo has moved to the end of the text when a missing label is
		// noticed.
		struct Fixup
		{
			size_t At;
			std::string Label;
			int Line;
		};

		// The form used when the text has no module statement.
		EForm Form = EForm::Chunked;
		// Code bytes without the 8-byte header, so offset 0 here is offset 8 in the module.
		std::vector<uint8_t> Code;
		std::vector<Script> Scripts;
		std::vector<Function> Functions;
		// A string's position is the operand that refers to it, so entries must not be reordered
		// or removed once code has been written.
		std::vector<std::string> Strings, Exports, Loads;
		// Label name to offset from the start of the module, header included, ready to be stored
		// as an operand.
		std::map<std::string, uint32_t> Labels;
		std::vector<Fixup> Fixups;
		// Each entry pairs a variable or array index with its values and becomes a chunk of its
		// own.
		std::vector<std::pair<uint32_t, std::vector<int32_t>>> MapVarInits, ArrayInits, Tags;
		std::vector<std::pair<uint32_t, uint32_t>> Arrays;
		std::vector<std::pair<uint32_t, std::string>> VarImports;
		std::vector<std::tuple<uint32_t, uint32_t, std::string>> ArrayImports;
		std::vector<uint32_t> MStr, AStr;
		// Kept as names and looked up when the chunks are written, so a jump point may stand
		// before its label.
		std::vector<std::string> JumpPoints;
		std::vector<std::pair<std::string, std::vector<uint8_t>>> RawChunks;
		// Read when the string chunk is written, so the statement covers the whole table wherever
		// it stands in the text.
		bool Encrypt = false;
		// Number of the line being parsed, counted from 1 because Parse raises it before using the
		// line.
		int LineNo = 0;

		// True for both forms with short p-codes, with or without a plain header in front.
		bool Compact() const { return Form == EForm::Compact || Form == EForm::WrappedCompact; }
		bool Wrapped() const { return Form == EForm::Wrapped || Form == EForm::WrappedCompact; }

		// Marked noreturn so that Number can end in a call to it without a return value.
		[[noreturn]] void Fail(const std::string &what) const
		{
			throw std::runtime_error("acsasm line " + std::to_string(LineNo) + ": " + what);
		}

		// Shifts the value out low byte first, whatever the host's byte order: 0x12345678 becomes
		// 78 56 34 12.
		static void Put32(std::vector<uint8_t> &out, uint32_t v)
		{
			for (int i = 0; i < 4; i++)
				out.push_back(uint8_t(v >> (8 * i)));
		}
		// Writes the low 16 bits and drops the rest, so callers pass negative script numbers
		// through a 16-bit cast first.
		static void Put16(std::vector<uint8_t> &out, uint32_t v)
		{
			out.push_back(uint8_t(v));
			out.push_back(uint8_t(v >> 8));
		}
		// Overwrites in place without growing the buffer; the four bytes from at onward must
		// already exist.
		static void Set32(std::vector<uint8_t> &out, size_t at, uint32_t v)
		{
			for (int i = 0; i < 4; i++)
				out[at + i] = uint8_t(v >> (8 * i));
		}
		// The compact form uses one byte below 240 and two from there on. 351 is 111 past 240, so
		// it becomes 240, 111; 256 becomes 240, 16. The first byte can rise to 255, which carries
		// numbers up to 4335.
		static void PutPCode(std::vector<uint8_t> &out, int number, bool compact)
		{
			if (!compact)
				Put32(out, uint32_t(number));
			else if (number < 240)
				out.push_back(uint8_t(number));
			else
			{
				out.push_back(uint8_t(240 + (number - 240) / 256));
				out.push_back(uint8_t((number - 240) % 256));
			}
		}

		// Splits a line at white space. A quoted string becomes one token that keeps its opening
		// quote and loses the closing one, which is how later code tells text from words and
		// numbers.
		static std::vector<std::string> Tokens(const std::string &line)
		{
			std::vector<std::string> tokens;
			size_t i = 0;
			while (i < line.size())
			{
				// The cast matters: isspace is undefined for negative values, which a plain char
				// above 127 can have.
				if (isspace(uint8_t(line[i])))
				{
					i++;
					continue;
				}
				// Seen only between tokens and at the end of a bare word, so a semicolon inside
				// quotes stays part of the string.
				if (line[i] == ';') break;
				if (line[i] == '"')
				{
					std::string text = "\"";
					i++;
					// A string without a closing quote runs to the end of the line and is
					// accepted.
					while (i < line.size() && line[i] != '"')
					{
						// Copies the backslash here and the character after it below, so an
						// escaped quote does not end the string.
						if (line[i] == '\\' && i + 1 < line.size())
						{
							// The module keeps escapes as written: the engine unescapes them.
							text += line[i++];
						}
						text += line[i++];
					}
					// Steps over the closing quote. After an unclosed string this goes one past
					// the end, which the loop condition still handles.
					i++;
					tokens.push_back(text);
					continue;
				}
				size_t j = i;
				while (j < line.size() && !isspace(uint8_t(line[j])) && line[j] != ';')
					j++;
				tokens.push_back(line.substr(i, j - i));
				i = j;
			}
			return tokens;
		}

		// Base 0 lets the prefix choose the base: 16, 0x10 and 020 are the same number. Negative
		// numbers are accepted, and callers cast the result to the width they need.
		int64_t Number(const std::string &token) const
		{
			try
			{
				size_t used = 0;
				const long long v = std::stoll(token, &used, 0);
				// stoll stops at the first character it cannot use, so without this test 12x would
				// pass as 12. Fail throws a runtime_error, which the handler for logic_error below
				// does not catch.
				if (used != token.size()) Fail("not a number: " + token);
				return v;
			}
			catch (const std::logic_error &)
			{
				Fail("not a number: " + token);
			}
		}

		// Equal texts share one index, and new ones are numbered in order of first use.
		uint32_t StringIndex(const std::string &text)
		{
			for (size_t i = 0; i < Strings.size(); i++)
				if (Strings[i] == text) return uint32_t(i);
			Strings.push_back(text);
			return uint32_t(Strings.size() - 1);
		}

		// A value operand: a number, a string's index or a label's offset (fixed up later).
		uint32_t Value(const std::string &token, bool wordSized)
		{
			// The quote kept by Tokens marks text. Tokens are never empty, so reading the first
			// character is fine.
			if (token[0] == '"') return StringIndex(token.substr(1));
			if (token[0] == '@')
			{
				if (!wordSized) Fail("a label needs a word operand");
				// The position recorded is the current end of Code, so the zero returned here has
				// to be appended there next as four bytes. Anything pushed in between would make
				// the patch hit the wrong place.
				Fixups.push_back({Code.size(), token.substr(1), LineNo});
				return 0;
			}
			// Negative numbers wrap, so -1 is stored as 0xFFFFFFFF.
			return uint32_t(Number(token));
		}

		// Writes one operand in the width its kind asks for, unless the token brings its own
		// prefix: b:5 is one byte even where the table says word.
		void Operand(char kind, const std::string &token)
		{
			std::string t = token;
			if (t.size() > 2 && t[1] == ':' && strchr("wsb", t[0]))
			{
				kind = t[0];
				t = t.substr(2);
			}
			// Resolved after the prefix, so s: also follows the form: one byte in a compact
			// module, four otherwise.
			if (kind == 's') kind = Compact() ? 'b' : 'w';
			if (kind == 'w')
				Put32(Code, Value(t, true));
			else
				Code.push_back(uint8_t(Value(t, false)));
		}

		// The position in the list is the type number: open is 1, lightning 12, reopen 18. The
		// empty names hold places 9 to 11 so that later ones keep their numbers.
		static int TypeNumber(const std::string &name)
		{
			static const char *const names[] = {
			    "closed",     "open",        "respawn", "death", "enter", "pickup",    "bluereturn",
			    "redreturn",  "whitereturn", "",        "",      "",      "lightning", "unloading",
			    "disconnect", "return",      "event",   "kill",  "reopen"};
			for (int i = 0; i < 19; i++)
				if (strcasecmp(names[i], name.c_str()) == 0) return i;
			return -1;
		}

		// Tries a label first, then the directives, and takes what is left as a p-code. A
		// directive with the wrong shape, such as export without a name, matches no branch and is
		// reported as an unknown p-code.
		void Statement(const std::vector<std::string> &t)
		{
			const std::string &op = t[0];
			auto lower = [](std::string s)
			{
				for (char &c : s)
					c = char(tolower(uint8_t(c)));
				return s;
			};
			const std::string key = lower(op);
			if (op.back() == ':' && op[0] == '@')
			{
				// Cuts the @ and the colon, so @loop: is stored as loop. A label before any code
				// gets offset 8, and a repeated label replaces the earlier one.
				Labels[op.substr(1, op.size() - 2)] = uint32_t(Code.size() + 8);
				return;
			}
			if (key == "module")
			{
				// A form change affects the code written after it and leaves earlier bytes as they
				// are, so the statement belongs at the top.
				const std::string form = t.size() > 1 ? lower(t[1]) : "";
				if (form == "plain")
					Form = EForm::Plain;
				else if (form == "chunked")
					Form = EForm::Chunked;
				else if (form == "compact")
					Form = EForm::Compact;
				else if (form == "wrapped")
					Form = EForm::Wrapped;
				else if (form == "wrappedcompact")
					Form = EForm::WrappedCompact;
				else
					Fail("unknown module form");
				return;
			}
			if (key == "script")
			{
				Script s;
				if (t.size() < 3) Fail("script needs a number and a type");
				// The opening quote tells a named script from a numbered one.
				if (t[1][0] == '"')
					s.Name = t[1].substr(1);
				else
					s.Number = int(Number(t[1]));
				s.Type = TypeNumber(t[2]);
				// A type that is not a known name has to be a number, so types outside the list
				// can be written too.
				if (s.Type < 0) s.Type = int(Number(t[2]));
				for (size_t i = 3; i < t.size(); i++)
				{
					// The option takes the next token as its value, and ++i keeps that token from
					// being read as an option itself.
					if (lower(t[i]) == "args" && i + 1 < t.size())
						s.Args = int(Number(t[++i]));
					else if (lower(t[i]) == "vars" && i + 1 < t.size())
						s.Vars = int(Number(t[++i]));
					else if (lower(t[i]) == "net")
						s.Net = true;
					else
						Fail("unknown script option " + t[i]);
				}
				// The entry point is wherever the code stands now, so the script line goes
				// directly before its first p-code.
				s.Address = uint32_t(Code.size() + 8);
				Scripts.push_back(s);
				return;
			}
			if (key == "function" || (key == "import" && t.size() > 1 && lower(t[1]) == "function"))
			{
				Function f;
				// The name follows one keyword in a definition and two in an import.
				size_t i = key == "import" ? 2 : 1;
				if (i >= t.size()) Fail("function needs a name");
				f.Name = t[i++];
				f.Imported = key == "import";
				for (; i < t.size(); i++)
				{
					if (lower(t[i]) == "args" && i + 1 < t.size())
						f.Args = int(Number(t[++i]));
					else if (lower(t[i]) == "locals" && i + 1 < t.size())
						f.Locals = int(Number(t[++i]));
					else if (lower(t[i]) == "return")
						f.Return = true;
					else
						Fail("unknown function option " + t[i]);
				}
				// Like a script, a defined function starts at the current end of the code.
				f.Address = f.Imported ? 0 : uint32_t(Code.size() + 8);
				Functions.push_back(f);
				return;
			}
			if (key == "import" && t.size() >= 4 && lower(t[1]) == "var")
			{
				VarImports.push_back({uint32_t(Number(t[2])), t[3]});
				return;
			}
			if (key == "import" && t.size() >= 5 && lower(t[1]) == "array")
			{
				// Variable index, element count, name, in the order of the source line.
				ArrayImports.push_back({uint32_t(Number(t[2])), uint32_t(Number(t[3])), t[4]});
				return;
			}
			if (key == "mapvar" && t.size() >= 4 && t[2] == "=")
			{
				std::vector<int32_t> values;
				for (size_t i = 3; i < t.size(); i++)
					values.push_back(int32_t(Value(t[i], true)));
				// One index with a run of values, kept in source order behind the first variable's
				// number.
				MapVarInits.push_back({uint32_t(Number(t[1])), values});
				return;
			}
			if (key == "array" && t.size() >= 4 && lower(t[2]) == "size")
			{
				const uint32_t var = uint32_t(Number(t[1]));
				Arrays.push_back({var, uint32_t(Number(t[3]))});
				// The size has been recorded already; starting values go in a list of their own
				// because they end up in a different chunk.
				if (t.size() > 5 && t[4] == "=")
				{
					std::vector<int32_t> values;
					for (size_t i = 5; i < t.size(); i++)
						values.push_back(int32_t(Value(t[i], true)));
					ArrayInits.push_back({var, values});
				}
				return;
			}
			if (key == "export" && t.size() == 2)
			{
				Exports.push_back(t[1]);
				return;
			}
			if (key == "mstr" || key == "astr")
			{
				for (size_t i = 1; i < t.size(); i++)
					(key == "mstr" ? MStr : AStr).push_back(uint32_t(Number(t[i])));
				return;
			}
			if (key == "atag" && t.size() >= 2)
			{
				std::vector<int32_t> tags;
				for (size_t i = 2; i < t.size(); i++)
					tags.push_back(int32_t(Number(t[i])));
				Tags.push_back({uint32_t(Number(t[1])), tags});
				return;
			}
			if (key == "jumppoint" && t.size() == 2 && t[1][0] == '@')
			{
				JumpPoints.push_back(t[1].substr(1));
				return;
			}
			if (key == "string" && t.size() == 2 && t[1][0] == '"')
			{
				// Adds the text without writing code. Placed before other uses it fixes the
				// string's index; a text already in the table changes nothing.
				StringIndex(t[1].substr(1));
				return;
			}
			if (key == "encrypt")
			{
				Encrypt = true;
				return;
			}
			if (key == "load" && t.size() == 2)
			{
				Loads.push_back(t[1]);
				return;
			}
			// The identifier must have exactly four characters, since AddChunk copies four bytes
			// of it.
			if (key == "chunk" && t.size() >= 2 && t[1].size() == 4)
			{
				std::vector<uint8_t> bytes;
				for (size_t i = 2; i < t.size(); i++)
					bytes.push_back(uint8_t(Number(t[i])));
				RawChunks.push_back({t[1], bytes});
				return;
			}
			if (key == "bytes" || key == "words")
			{
				for (size_t i = 1; i < t.size(); i++)
				{
					// Bytes are plain numbers and are not padded. Words go through Value, so they
					// can also be strings or labels.
					if (key == "bytes")
						Code.push_back(uint8_t(Number(t[i])));
					else
						Put32(Code, Value(t[i], true));
				}
				return;
			}
			const FPCodeInfo *info = FindPCode(op);
			if (info == nullptr) Fail("unknown p-code " + op);
			// The p-code has to be in Code before its operands are read, because a label operand
			// records the end of Code as its place.
			PutPCode(Code, info->Number, Compact());
			const std::string kinds = info->Operands;
			// The padding depends on where the code stands. In a compact module this p-code takes
			// two bytes, so at offset 8 it ends at 10 and two zeros bring the count to 12.
			if (kinds == "T")
			{
				// Aligned from the start of the module, then the count and the sorted pairs.
				while ((Code.size() + 8) % 4 != 0)
					Code.push_back(0);
				// t[0] is the p-code name, so the operand count is one less than the size of t and
				// must be even.
				if ((t.size() - 1) % 2 != 0) Fail("a case table needs value and label pairs");
				Put32(Code, uint32_t((t.size() - 1) / 2));
				// The pairs are written in source order without sorting, so the text has to list
				// them by rising value itself.
				for (size_t i = 1; i + 1 < t.size(); i += 2)
				{
					Put32(Code, Value(t[i], true));
					Put32(Code, Value(t[i + 1], true));
				}
				return;
			}
			if (kinds == "L")
			{
				// The count goes first as one byte: PushByteList 7 8 9 gives 3, 7, 8, 9. More than
				// 255 values would wrap it.
				Code.push_back(uint8_t(t.size() - 1));
				for (size_t i = 1; i < t.size(); i++)
					Code.push_back(uint8_t(Number(t[i])));
				return;
			}
			if (kinds == "I")
			{
				if (t.size() != 3) Fail("InvokeBuiltin needs an argument count and an index");
				// Three bytes of operands in the compact form, one for the count and two for the
				// index, against eight in the others.
				if (Compact())
				{
					Code.push_back(uint8_t(Number(t[1])));
					Put16(Code, uint32_t(Number(t[2])));
				}
				else
				{
					Put32(Code, uint32_t(Number(t[1])));
					Put32(Code, uint32_t(Number(t[2])));
				}
				return;
			}
			// The number of operands is not checked against the table. Missing ones are simply not
			// written, and extra ones go in as words, so a line can hold a malformed instruction.
			for (size_t i = 1; i < t.size(); i++)
				Operand(i - 1 < kinds.size() ? kinds[i - 1] : 'w', t[i]);
		}

		// Reads all lines before it patches any label, which is what allows jumps forward to
		// labels further down.
		void Parse(const std::string &source)
		{
			std::istringstream in(source);
			std::string line;
			while (std::getline(in, line))
			{
				LineNo++;
				const std::vector<std::string> t = Tokens(line);
				if (!t.empty()) Statement(t);
			}
			for (const Fixup &f : Fixups)
			{
				auto it = Labels.find(f.Label);
				// Throws directly instead of through Fail, which would name the last line of the
				// text and not the one that used the label.
				if (it == Labels.end())
					throw std::runtime_error("acsasm line " + std::to_string(f.Line) + ": no label " +
					                         f.Label);
				Set32(Code, f.At, it->second);
			}
		}

		// Layout of the name chunks: a count, one offset per name, then the names with a zero
		// after each. Offsets count from the start of the chunk's data, so ab and c get 4 + 4 * 2
		// = 12 and 12 + 3 = 15.
		static std::vector<uint8_t> NameList(const std::vector<std::string> &names)
		{
			std::vector<uint8_t> out;
			Put32(out, uint32_t(names.size()));
			uint32_t offset = uint32_t(4 + 4 * names.size());
			for (const std::string &n : names)
			{
				Put32(out, offset);
				offset += uint32_t(n.size() + 1);
			}
			for (const std::string &n : names)
			{
				out.insert(out.end(), n.begin(), n.end());
				out.push_back(0);
			}
			return out;
		}

		// Builds the data for both string chunks: three header words with the count in the middle,
		// the offsets, then the texts. With one string the first offset is 12 + 4 = 16, counted
		// from the start of the data.
		std::vector<uint8_t> StringChunk() const
		{
			std::vector<uint8_t> out;
			Put32(out, 0);
			Put32(out, uint32_t(Strings.size()));
			Put32(out, 0);
			uint32_t offset = uint32_t(12 + 4 * Strings.size());
			// Kept beside the written table because the encryption key of a string is derived from
			// its offset.
			std::vector<uint32_t> offsets;
			for (const std::string &s : Strings)
			{
				offsets.push_back(offset);
				Put32(out, offset);
				offset += uint32_t(s.size() + 1);
			}
			for (size_t k = 0; k < Strings.size(); k++)
			{
				const std::string &s = Strings[k];
				// Runs one past the last character so that the terminating zero is written, and
				// encrypted, along with the text.
				for (size_t i = 0; i <= s.size(); i++)
				{
					uint8_t b = i < s.size() ? uint8_t(s[i]) : 0;
					// The key is the low byte of the sum and rises by one after each pair of
					// bytes. For offset 16, 16 * 207 = 3312 leaves 240, so bytes 0 and 1 are XORed
					// with 240 and bytes 2 and 3 with 241. Applying the same XOR again restores
					// the text.
					if (Encrypt) b ^= uint8_t(offsets[k] * 207 + i / 2);
					out.push_back(b);
				}
			}
			return out;
		}

		// The size field counts the data alone, without the 8 bytes of identifier and size. id
		// must point to at least four characters.
		static void AddChunk(std::vector<uint8_t> &out, const char *id, const std::vector<uint8_t> &data)
		{
			out.insert(out.end(), id, id + 4);
			Put32(out, uint32_t(data.size()));
			out.insert(out.end(), data.begin(), data.end());
		}

		// Appends the chunks one after another in a fixed order and leaves out a kind that has no
		// entries. The source order of statements matters only within a kind.
		void WriteChunks(std::vector<uint8_t> &out) const
		{
			std::vector<std::string> names;
			if (!Scripts.empty())
			{
				std::vector<uint8_t> sptr, sflg, svct;
				for (const Script &s : Scripts)
				{
					int number = s.Number;
					if (!s.Name.empty())
					{
						names.push_back(s.Name);
						// Named scripts are numbered -1, -2 and so on in order of appearance,
						// which matches their positions in the SNAM list.
						number = -int(names.size());
					}
					Put16(sptr, uint32_t(uint16_t(int16_t(number))));
					// A wrapped module uses 8-byte entries: number, one byte each for type and
					// argument count, address. The others use 12 bytes, with a 16-bit type and the
					// count in a word after the address.
					if (Wrapped())
					{
						sptr.push_back(uint8_t(s.Type));
						sptr.push_back(uint8_t(s.Args));
						Put32(sptr, s.Address);
					}
					else
					{
						Put16(sptr, uint32_t(s.Type));
						Put32(sptr, s.Address);
						Put32(sptr, uint32_t(s.Args));
					}
					// Only net scripts get a flag record, and it repeats the number just written
					// to SPTR so that the two can be matched.
					if (s.Net)
					{
						Put16(sflg, uint32_t(uint16_t(int16_t(number))));
						Put16(sflg, 1);
					}
					// Zero is a valid count and is written; the -1 of a script without the option
					// is not.
					if (s.Vars >= 0)
					{
						Put16(svct, uint32_t(uint16_t(int16_t(number))));
						Put16(svct, uint32_t(s.Vars));
					}
				}
				AddChunk(out, "SPTR", sptr);
				if (!sflg.empty()) AddChunk(out, "SFLG", sflg);
				if (!svct.empty()) AddChunk(out, "SVCT", svct);
				if (!names.empty()) AddChunk(out, "SNAM", NameList(names));
			}
			if (!Functions.empty())
			{
				std::vector<uint8_t> func;
				std::vector<std::string> fnames;
				for (const Function &f : Functions)
				{
					// Eight bytes per function: arguments, locals, return flag, a zero, then the
					// address. Counts above 255 would lose their high bits.
					func.push_back(uint8_t(f.Args));
					func.push_back(uint8_t(f.Locals));
					func.push_back(f.Return ? 1 : 0);
					func.push_back(0);
					Put32(func, f.Address);
					fnames.push_back(f.Name);
				}
				AddChunk(out, "FUNC", func);
				AddChunk(out, "FNAM", NameList(fnames));
			}
			if (!JumpPoints.empty())
			{
				std::vector<uint8_t> jump;
				for (const std::string &label : JumpPoints)
				{
					auto it = Labels.find(label);
					// The line of the statement is not stored for jump points, so this message
					// names the label alone.
					if (it == Labels.end()) throw std::runtime_error("acsasm: no label " + label);
					Put32(jump, it->second);
				}
				AddChunk(out, "JUMP", jump);
			}
			// Each mapvar line becomes its own MINI chunk, so runs that do not touch need no
			// filler between them.
			for (const auto &[first, values] : MapVarInits)
			{
				std::vector<uint8_t> mini;
				Put32(mini, first);
				for (int32_t v : values)
					Put32(mini, uint32_t(v));
				AddChunk(out, "MINI", mini);
			}
			// All array sizes share one chunk, placed ahead of the AINI chunks that hold their
			// starting values.
			if (!Arrays.empty())
			{
				std::vector<uint8_t> aray;
				for (const auto &[var, size] : Arrays)
				{
					Put32(aray, var);
					Put32(aray, size);
				}
				AddChunk(out, "ARAY", aray);
			}
			for (const auto &[var, values] : ArrayInits)
			{
				std::vector<uint8_t> aini;
				Put32(aini, var);
				for (int32_t v : values)
					Put32(aini, uint32_t(v));
				AddChunk(out, "AINI", aini);
			}
			if (!ArrayImports.empty())
			{
				std::vector<uint8_t> aimp;
				// The imported arrays have a count in front; their records vary in length because
				// each ends with a zero-terminated name.
				Put32(aimp, uint32_t(ArrayImports.size()));
				for (const auto &[var, count, name] : ArrayImports)
				{
					Put32(aimp, var);
					Put32(aimp, count);
					aimp.insert(aimp.end(), name.begin(), name.end());
					aimp.push_back(0);
				}
				AddChunk(out, "AIMP", aimp);
			}
			if (!Exports.empty()) AddChunk(out, "MEXP", NameList(Exports));
			if (!VarImports.empty())
			{
				// Unlike the array imports, these records have no count in front, so the chunk
				// size marks the end.
				std::vector<uint8_t> mimp;
				for (const auto &[var, name] : VarImports)
				{
					Put32(mimp, var);
					mimp.insert(mimp.end(), name.begin(), name.end());
					mimp.push_back(0);
				}
				AddChunk(out, "MIMP", mimp);
			}
			auto list32 = [](const std::vector<uint32_t> &values)
			{
				std::vector<uint8_t> data;
				for (uint32_t v : values)
					Put32(data, v);
				return data;
			};
			if (!MStr.empty()) AddChunk(out, "MSTR", list32(MStr));
			if (!AStr.empty()) AddChunk(out, "ASTR", list32(AStr));
			for (const auto &[var, tags] : Tags)
			{
				std::vector<uint8_t> atag;
				// A zero byte stands before the variable index, so the index starts at byte 1 of
				// the data and the tags at byte 5.
				atag.push_back(0);
				Put32(atag, var);
				for (int32_t tag : tags)
					atag.push_back(uint8_t(tag));
				AddChunk(out, "ATAG", atag);
			}
			if (!Loads.empty())
			{
				std::vector<uint8_t> load;
				for (const std::string &name : Loads)
				{
					load.insert(load.end(), name.begin(), name.end());
					load.push_back(0);
				}
				AddChunk(out, "LOAD", load);
			}
			// The identifier and the content of the chunk both follow Encrypt, so they cannot
			// disagree.
			if (!Strings.empty()) AddChunk(out, Encrypt ? "STRE" : "STRL", StringChunk());
			// Raw chunks come last and are not checked against the others, so a text can add a
			// second chunk of a kind already written.
			for (const auto &[id, bytes] : RawChunks)
				AddChunk(out, id.c_str(), bytes);
		}

		// Lays out header, code and tables. The word at offset 4 is filled in once the place it
		// points to is known.
		std::vector<uint8_t> Write() const
		{
			std::vector<uint8_t> out;
			out.reserve(64 + Code.size());
			out.push_back('A');
			out.push_back('C');
			out.push_back('S');
			// A wrapped module shows the zero of the plain form here; its chunked letter is
			// written further back.
			out.push_back(Form == EForm::Chunked ? 'E' : Form == EForm::Compact ? 'e' : 0);
			// Holds the place of the offset and completes the 8-byte header that the stored
			// addresses already count on.
			Put32(out, 0);
			for (uint8_t b : Code)
				out.push_back(b);
			if (Form == EForm::Plain)
			{
				const uint32_t directory = uint32_t(out.size());
				Set32(out, 4, directory);
				Put32(out, uint32_t(Scripts.size()));
				for (const Script &s : Scripts)
				{
					// Type and number share one word: script 5 of type open, which is 1, becomes
					// 1005.
					Put32(out, uint32_t(s.Type * 1000 + s.Number));
					Put32(out, s.Address);
					Put32(out, uint32_t(s.Args));
				}
				Put32(out, uint32_t(Strings.size()));
				// The count has been written but the offset table has not, so its size is added to
				// reach the first text. Unlike the offsets in chunks, these count from the start
				// of the module.
				uint32_t offset = uint32_t(out.size() + 4 * Strings.size());
				for (const std::string &s : Strings)
				{
					Put32(out, offset);
					offset += uint32_t(s.size() + 1);
				}
				for (const std::string &s : Strings)
				{
					out.insert(out.end(), s.begin(), s.end());
					out.push_back(0);
				}
			}
			else
			{
				// The first chunk follows the code directly, with no padding.
				const uint32_t first = uint32_t(out.size());
				WriteChunks(out);
				if (!Wrapped())
					Set32(out, 4, first);
				else
				{
					// The chunked module behind an old directory: its first-chunk offset and
					// its own header word stand just before the directory.
					Put32(out, first);
					// Together with the offset just written this makes 8 bytes. A reader finds
					// them by stepping back from the directory that the header points to.
					const char tag[4] = {'A', 'C', 'S', Form == EForm::WrappedCompact ? 'e' : 'E'};
					out.insert(out.end(), tag, tag + 4);
					Set32(out, 4, uint32_t(out.size()));
					// The directory itself is empty, zero scripts and zero strings, so a reader of
					// the plain form finds nothing in it.
					Put32(out, 0);
					Put32(out, 0);
				}
			}
			// Short modules are filled with zeros to 32 bytes; in the chunked forms these zeros
			// stand after the last chunk.
			while (out.size() < 32)
				out.push_back(0);
			return out;
		}
	};

	// Lets tests call the assembler without naming the class; errors pass through as the same
	// exceptions.
	inline std::vector<uint8_t> Assemble(const std::string &source)
	{
		return FAssembler::Assemble(source);
	}
} // namespace acsasm
