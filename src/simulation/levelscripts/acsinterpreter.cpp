// The ACS interpreter: DLevelScript::Interpret settles a script's wait, then fetches and runs
// p-codes until the script waits, ends or faults. The code is outside input: every fetch is
// checked against the module's data, and code that reads outside it, returns without a call or
// names what is not there ends the script with a line saying so.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "simulation/actors/actorangles.h"
#include "simulation/actors/morphing.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/services/textureservice.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/translationtables.h"
#include "simulation/records/cameratextures.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/scriptbindings/actorworkers.h"
#include "simulation/world/levelsky.h"
#include "simulation/world/sectorspecials.h"
#include "simulation/world/sndseqnodes.h"
#include "simulation/world/thingworkers.h"
#include "simulation/gamedata/actors/scriptutil.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/levelscripts/acsgame.h"
#include "simulation/levelscripts/acsplanewatcher.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/player.h"
#include "simulation/world/flashfader.h"
#include "simulation/world/thingiterator.h"
#include "framework/utility/detmath.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/random.h"
#include "framework/utility/name.h"
#include "framework/utility/narrowing.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acspcodes.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/tagdirectory.h"
#include "simulation/world/linespecials.h"
#include "framework/music/musicplayer.h"

namespace
{
	// RandomInRange draws from this one generator for every script, so an added or removed draw
	// shifts the numbers that all later ACS draws receive.
	FNamedRNG pr_acs("ACS");
	constexpr int GAME_Hexen = 4;
	// CallFunction pushes this many zeros above the callee's locals, while the caller's registers
	// themselves are kept in `frames`. The slots only use up value stack: even a function with no
	// arguments and no locals costs 14 of them, so endless recursion runs into the stack checks.
	constexpr int FrameSlots = 14;
	// CallFunction compares this with the values already on the stack, the arguments among them,
	// plus the callee's locals. With 4000 values on the stack a callee with 32 locals is let in
	// and one with 33 is refused. The frame slots are not part of that sum; Push checks them one
	// by one.
	constexpr int MaxCalleeStack = 4032;
	// The longest text the print p-codes build; appending past it is dropped.
	constexpr size_t MaxTextLength = 1 << 20;
	// The most arguments a built-in function reads.
	constexpr int MaxBuiltinArgs = 32;

	// Not the same ending as FACSCodeFault. Run catches only that type, so this error passes
	// through Run without reaching Exit and goes on to whoever called Interpret; ACS_RunNow lowers
	// its depth count and throws it on.
	[[noreturn]] void OutOfBounds()
	{
		ThrowRecoverableError("Out of bounds memory access in ACS VM");
	}

	[[noreturn]] void LocalOutOfBounds()
	{
		ThrowRecoverableError("Out of bounds access to local variables in ACS VM");
	}

	// Code that cannot be run as it stands: the script ends with this line.
	struct FACSCodeFault
	{
		// The finished line, with the code position and the script's display name already in it,
		// as Fault builds it. Run prints it unchanged and then ends the script.
		FString Message;
	};

	// Storage kinds and operations of the variable p-codes.
	enum EVarKind : int8_t
	{
		// The default of FVarCode, so it marks every p-code number that VarCodeNumbers does not
		// list. Execute tests for it before it treats a number as a variable p-code.
		VK_None = -1,
		VK_Local,
		VK_MapVar,
		VK_WorldVar,
		VK_GlobalVar,
		// The kinds from here on are arrays and take an index from the stack: RunVarCode tests
		// Kind >= VK_MapArray. The values are also the column numbers of VarCodeNumbers, so a new
		// kind needs its column in the same place and must stay on the right side of this line.
		VK_MapArray,
		VK_WorldArray,
		VK_GlobalArray,
		VK_LocalArray,
	};
	enum EVarOp : int8_t
	{
		// The values are the row numbers of VarCodeNumbers, which the table constructor casts
		// straight to this type. Moving an entry here without moving its row would give p-codes
		// the wrong operation.
		VO_Load,
		VO_Store,
		VO_Add,
		VO_Sub,
		VO_Mul,
		VO_Div,
		VO_Mod,
		VO_Inc,
		VO_Dec,
		VO_And,
		VO_Xor,
		VO_Or,
		VO_Shl,
		VO_Shr,
	};

	struct FVarCode
	{
		EVarKind Kind = VK_None;
		EVarOp Op = VO_Load;
	};

	// The numbers of the variable p-codes, by operation (rows) and kind (columns).
	constexpr int VarCodeNumbers[14][8] = {
	    {28, 29, 30, 182, 207, 226, 235, 365},    {25, 26, 27, 181, 208, 227, 236, 364},
	    {31, 32, 33, 183, 209, 228, 237, 366},    {34, 35, 36, 184, 210, 229, 238, 367},
	    {37, 38, 39, 185, 211, 230, 239, 368},    {40, 41, 42, 186, 212, 231, 240, 369},
	    {43, 44, 45, 187, 213, 232, 241, 370},    {46, 47, 48, 188, 214, 233, 242, 371},
	    {49, 50, 51, 189, 215, 234, 243, 372},    {291, 292, 293, 294, 295, 296, 297, 373},
	    {298, 299, 300, 301, 302, 303, 304, 374}, {305, 306, 307, 308, 309, 310, 311, 375},
	    {312, 313, 314, 315, 316, 317, 318, 376}, {319, 320, 321, 322, 323, 324, 325, 377},
	};

	// Turns VarCodeNumbers round, from number to meaning, so that Execute can look a p-code up
	// directly. Number 211 stands in row 4, column 4, and becomes VO_Mul on VK_MapArray; number
	// 28, in row 0, column 0, becomes VO_Load on VK_Local.
	struct FVarCodeTable
	{
		// Indexed by p-code number. The constructor writes without a range check, so each number
		// in VarCodeNumbers must be below PCD_Count, and a number listed twice would keep only its
		// last meaning.
		FVarCode Codes[PCD_Count];
		FVarCodeTable()
		{
			for (int op = 0; op < 14; op++)
				for (int kind = 0; kind < 8; kind++)
					Codes[VarCodeNumbers[op][kind]] = {EVarKind(kind), EVarOp(op)};
		}
	};
	const FVarCodeTable VarCodes;

	// Computes the new value of a variable from its old value and the operand. Sums, differences
	// and products go through unsigned arithmetic so that they wrap at 32 bits instead of being
	// undefined on overflow. A divisor of 0 must be ruled out by the caller, as RunVarCode and
	// Execute both do.
	int32_t ApplyOp(EVarOp op, int32_t var, int32_t v)
	{
		const uint32_t u = uint32_t(var), w = uint32_t(v);
		switch (op)
		{
		case VO_Store:
			return v;
		case VO_Add:
			return int32_t(u + w);
		case VO_Sub:
			return int32_t(u - w);
		case VO_Mul:
			return int32_t(u * w);
		case VO_Div:
			// INT32_MIN / -1 would be 2147483648, which does not fit: the division is undefined in
			// C++ and traps on common processors. The answer is the wrapped value, INT32_MIN.
			return (var == INT32_MIN && v == -1) ? INT32_MIN : var / v;
		case VO_Mod:
			// Any number leaves remainder 0 when divided by -1, so the answer is given without
			// dividing; INT32_MIN % -1 would be undefined just as the division is.
			return (v == -1) ? 0 : var % v;
		case VO_Inc:
			return int32_t(u + 1);
		case VO_Dec:
			return int32_t(u - 1);
		case VO_And:
			return var & v;
		case VO_Xor:
			return var ^ v;
		case VO_Or:
			return var | v;
		case VO_Shl:
			// Only the low five bits of the count are used, since C++ leaves shifts by 32 or more
			// undefined. A shift by 33 moves by 1, and a shift by 32 leaves the value as it is.
			return int32_t(u << (w & 31));
		case VO_Shr:
			return var >> (w & 31);
		default:
			return var;
		}
	}

	// Asked before an element of a world or global array is touched. When it answers true,
	// RunVarCode gives a load the value 0 and drops a write, and the script goes on. The two flags
	// are static, so each of the two messages is printed once per program run, not once per array
	// or script.
	bool SparseArrayFull(const ACSSparseArray &array, int32_t index)
	{
		if (ACS_SparseArrayHasRoom(array, index)) return false;
		static bool reported = false, reportedTotal = false;
		if (array.CountUsed() >= ACSSparseArrayLimit)
		{
			if (!reported)
				Printf("An ACS world or global array reached its limit of %u elements.\n",
				       ACSSparseArrayLimit);
			reported = true;
		}
		else
		{
			if (!reportedTotal)
				Printf("The ACS world and global arrays reached their limit of %u elements together.\n",
				       ACSSparseArraysTotalLimit);
			reportedTotal = true;
		}
		return true;
	}

	// One angle of 65536 to the turn as a 32-bit binary angle through degrees, rounded.
	uint32_t ACSAngleToBinary(int32_t angle)
	{
		// The factor is 360/65536. An angle of 16384 becomes 90 degrees and then 1073741824, a
		// quarter of 2^32. A negative angle goes through a 64-bit integer so that it wraps: -16384
		// gives -90 degrees and 3221225472, whereas converting a negative double straight to
		// unsigned is undefined.
		const double degrees = angle * 0.0054931640625;
		return uint32_t(int64_t(std::llround(degrees * (4294967296.0 / 360.0))));
	}

	// How many ACS_RunNow calls are on the C++ stack at this moment. It is one count for the whole
	// program, not one per level or script, and ACS_RunNow lowers it again on a normal return and
	// on an exception alike.
	int RunNowDepth = 0;

	// The fixed-point form of a map coordinate or height.
	int32_t ToFixed(double v)
	{
		return ACS_DoubleToFixed(v);
	}

	// Degrees as an ACS angle of 65536 to the turn, through a 32-bit binary angle (rounded):
	// 0..65535, or -32768..32767 for the signed form.
	int32_t DegreesToACS(double degrees, bool isSigned)
	{
		// The detour through 32 bits brings any number of turns into one turn. 90 degrees gives
		// 1073741824 and so 16384; 360 degrees gives 2^32, which wraps to 0. For -90 degrees the
		// signed form answers -16384 and the unsigned form 49152.
		const int64_t bam = std::llround(degrees * (4294967296.0 / 360.0));
		const double turn =
		    isSigned ? double(int32_t(uint32_t(uint64_t(bam)))) : double(uint32_t(uint64_t(bam)));
		return int32_t(turn * (360.0 / 4294967296.0) * (65536.0 / 360.0));
	}

	// A player slot 0..7 that is in the game; negative numbers compare as large.
	bool ValidPlayer(int32_t n)
	{
		return uint32_t(n) <= 7 && playeringame[n];
	}

	// The slot is the distance of the actor's player record from the start of `players`, so the
	// pointer must point into that array. -1 stands for no actor as well as for an actor that no
	// player controls.
	int PlayerNumberOf(const AActor *actor)
	{
		if (actor == nullptr || actor->player == nullptr) return -1;
		return int(actor->player - players);
	}

	// Reads a player's setting as an integer, or through a float into 16.16 when `asFixed` is set,
	// so a setting of 0.25 answers 16384. A setting that does not exist answers 0, which a script
	// cannot tell from a stored 0.
	int32_t UserIntSetting(int player, const char *name, bool asFixed = false)
	{
		FBaseCVar *cvar = GetCVar(player, name);
		if (cvar == nullptr) return 0;
		if (asFixed) return ACS_DoubleToFixed(cvar->GetValueAs(CVAR_Float).Float);
		return cvar->GetValueAs(CVAR_Int).Int;
	}

	// The player's "Team" setting.
	int32_t GetPlayerTeam(int player)
	{
		return UserIntSetting(player, "team");
	}

	// The player's auto-aim angle in degrees: none while the server turns auto-aim off, else the
	// player's "Autoaim" setting, where one above 35 or below 0 reads as 35.
	double GetPlayerAutoaim(int player)
	{
		// The server rule is tested before the player's own setting, so it wins over any value.
		// Without that setting the angle is 35, the same as for a value out of range.
		if (GameRuleInt("sv_noautoaim") != 0) return 0.0;
		FBaseCVar *cvar = GetCVar(player, "autoaim");
		const double set = cvar != nullptr ? cvar->GetValueAs(CVAR_Float).Float : 35.0;
		return (set > 35 || set < 0) ? 35.0 : set;
	}

	int32_t CountPlayersInGame()
	{
		return int32_t(std::count(std::begin(playeringame), std::end(playeringame), true));
	}

	// A number from the smaller bound to the larger, both included, drawn from the ACS generator.
	int32_t RandomInRange(int32_t a, int32_t b)
	{
		const int32_t lo = std::min(a, b), hi = std::max(a, b);
		// The bounds may come in either order. For 5 and 3, lo is 3, hi is 5 and the span is 3; a
		// draw of 7 leaves remainder 1 and answers 4. The unsigned subtraction keeps wide ranges
		// from overflowing. A draw is taken even when both bounds are equal, so each call moves
		// the generator on by one.
		const uint32_t span = uint32_t(hi) - uint32_t(lo) + 1, g = pr_acs.GenRand32();
		// A span of every value leaves nothing to reduce by: the draw itself is the answer.
		return span == 0 ? int32_t(g) : int32_t(uint32_t(lo) + g % span);
	}

	// An input value of a player for a script: a negative player number reads the activator's
	// player; a number that is no player in the game reads 0.
	int32_t GetPlayerInputForScript(DLevelScript *script, int player, int input)
	{
		const player_t *p = nullptr;
		if (player < 0)
		{
			AActor *a = script->Activator();
			p = a != nullptr ? a->player : nullptr;
		}
		else if (ValidPlayer(player))
			p = &players[player];
		return GetPlayerInput(p, input);
	}

	// The first sector with the tag; null when none.
	Sector *FirstTaggedSector(FLevelLocals *level, int tag)
	{
		FSectorTagIterator it(level->tags, tag);
		const int s = it.Next();
		return s >= 0 ? &level->sectors[s] : nullptr;
	}

	int32_t NameIndex(const char *text, bool add)
	{
		return text != nullptr ? FName(text, !add).GetIndex() : 0;
	}

	// Named-script specials given as their negative form: the special to run.
	int NamedScriptSpecial(int special)
	{
		// The table is indexed by -39 - special: -39 picks 80 and -43 picks 85. The order is not
		// ascending at the end, so it must not be sorted. The answer 0 means an ordinary special;
		// callers use it as a condition and, for any other answer, turn the first argument from a
		// string number into a negated name index.
		static const int Specials[] = {80, 81, 82, 83, 85, 84, 226};
		return (special <= -39 && special >= -45) ? Specials[-39 - special] : 0;
	}

	// The item of exactly that class in an actor's inventory chain.
	AActor *ExactItem(AActor *actor, PClassInfo *cls)
	{
		// The class must match exactly; an item of a derived class is passed over. The walk ends
		// at the first destroyed item, so nothing linked behind such an item is looked at.
		for (AActor *it = actor != nullptr ? actor->Inv : nullptr; it != nullptr && !it->IsDestroyed();
		     it = it->Inv)
			if (it->GetClass() == cls) return it;
		return nullptr;
	}

	// Gives a pointer into the actor itself, so callers both read and write the field through it;
	// null when the class has no field of that name. The field is taken as a 32-bit integer
	// without a look at its declared type, so pass only names of integer fields.
	int32_t *ActorIntField(AActor *actor, const char *name)
	{
		PSymbol *sym = actor->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return static_cast<int32_t *>(actor->GetScriptVariable(FName(name), nullptr));
	}

	// The light an actor stands in: under 3D floors that cast light, the band of the sector's
	// light list its height falls in (an entry's light reaches down to the next entry's plane).
	int ActorLightLevel(const AActor *actor)
	{
		const Sector *sector = actor->CurSector;
		if (sector == nullptr) return 0;
		if (sector->e == nullptr || sector->e->lightlist.Size() == 0) return sector->lightlevel;
		const TDynArray<FLightListEntry> &list = sector->e->lightlist;
		// The lowest band is the starting answer, for an actor below every plane. With planes at
		// heights 256, 128 and 64, an actor at 150 stops at the second plane and gets the first
		// entry; one at 10 passes no test and keeps the last entry.
		const FLightListEntry *band = &list[list.Size() - 1];
		for (unsigned i = 1; i < list.Size(); i++)
			if (list[i].plane.ZatPoint(actor->pos.X, actor->pos.Y) <= actor->pos.Z)
			{
				band = &list[i - 1];
				break;
			}
		return band->p_lightlevel != nullptr ? *band->p_lightlevel : sector->lightlevel;
	}

	// The class named by the text when its direct parent is "Ammo".
	PClassInfo *AmmoClass(const char *text)
	{
		// Only direct children of "Ammo" pass: a class derived from such a child has another
		// parent name and yields null. The capacity p-codes then leave the actor alone, and the
		// reading one answers 0.
		PClassInfo *cls = ACS_ActorClassByName(text, true);
		if (cls == nullptr || cls->ParentClass == nullptr || cls->ParentClass->TypeName != FName("Ammo"))
			return nullptr;
		return cls;
	}
} // namespace

// The most p-codes one call of Interpret may run. The count starts afresh at each call, so a
// script that waits regularly can run for any length of time, while a loop without a wait is
// ended. RunLoop reads the value when it is entered, so a change does not reach a loop already
// running.
int ACS_RunawayLimit = 2000000;

namespace
{
	// The registers of one interpreter call.
	class FACSCall
	{
	public:
		explicit FACSCall(DLevelScript *s) : script(s) {}
		int32_t Run();

	private:
		// What CallFunction saves of the caller and Return puts back. Every register that depends
		// on the running function must be here; one left out would keep the callee's value after
		// the return.
		struct Frame
		{
			ACSFunctionEntry *function;
			FACSModule *module;
			int32_t *locals;
			uint32_t localCount;
			const ACSLocalArrayList *localArrays;
			// Where the caller goes on. CallFunction is entered after the operands of the call
			// p-code are read, so this already points at the next p-code.
			uint32_t returnPc;
			bool discard;
			// The p-code count when the call was made. Return subtracts it from the current count
			// to get the callee's cost, which includes the functions the callee called in turn.
			uint32_t counterAtCall;
			// The stack position of the first argument. Return cuts the stack back to it, which
			// removes the arguments, the locals, the frame slots and anything the callee left
			// behind in one step.
			int localsStart;
		};

		DLevelScript *script;
		// The module whose code ran when the call began, which holds the script's directory entry.
		FACSModule *entryModule = nullptr;
		FACSModule *module = nullptr;
		const uint8_t *data = nullptr;
		uint32_t size = 0;
		bool compact = false;
		// An offset from the start of the current module's data, not a pointer. It carries over
		// from one Interpret to the next through script->pc. While the fast path of RunLoop runs,
		// the position in use is its local copy and this member is out of date.
		uint32_t pc = 0;
		int32_t *locals = nullptr;
		uint32_t localCount = 0;
		const ACSLocalArrayList *localArrays = nullptr;
		ACSFunctionEntry *function = nullptr;
		// Applied to the arguments of line specials. -1 lets every bit through. Run sets it to 255
		// for plain-format modules on levels with LEVEL2_HEXENHACK, where an argument of -1 then
		// arrives as 255 and 256 arrives as 0.
		int32_t argMask = -1;
		FString text;
		// The unfinished outer texts while a text is built inside another, innermost last.
		// BeginText adds to it and RestoreText takes back.
		std::vector<FString> printStack;
		bool textReported = false;
		// The stack height at which the optional values of a HUD message begin, or -1 while none
		// is marked. BeginHudMessage clears it, MarkHudOptions sets it and ShowHudMessage reads
		// it.
		int hudMarker = -1;
		// The number of the p-code being run, starting at 1. It serves the runaway check, the
		// script's profile and the function counters, so each path that moves on to another p-code
		// has to raise it exactly once.
		uint32_t counter = 1;
		// What Interpret hands back to its caller: 1 unless the script sets another value through
		// PCD_SetResult.
		int32_t result = 1;
		// Built empty for each call of Interpret, as are `frames` and `text`. Across a wait only
		// the code position, the module and the script's own local variables are kept, so nothing
		// on the stack survives it.
		FACSValueStack stack;
		std::vector<Frame> frames;
		// The translation BeginTranslation opened, until it is committed or the call ends.
		std::unique_ptr<FColorRemap> translation;
		int32_t translationIndex = 0;
		static const ACSLocalArrayList NoLocalArrays;

		// Changes the module together with everything derived from it, script->module included.
		// Assigning `module` alone would leave fetches reading the old code, checked against the
		// old size and perhaps in the wrong code form.
		void SetModule(FACSModule *m)
		{
			module = m;
			script->module = m;
			data = m->Data();
			size = m->DataSize;
			compact = m->Format == ACSFormat_ChunkedCompact;
		}
		[[noreturn]] void Fault(const char *what)
		{
			throw FACSCodeFault{FString::MakeFormatted("%s at %u in %s", what, pc,
			                                           ScriptDisplayName(script->scriptnum).GetText())};
		}
		// The sum is made in 64 bits because it could wrap in 32: a pc of 0xFFFFFFFE plus 4 would
		// come out as 2 and pass the test.
		void Need(uint32_t bytes)
		{
			if (uint64_t(pc) + bytes > size) Fault("ACS code runs past its module");
		}
		// Puts the value together byte by byte, lowest first, so the position needs no alignment
		// and the host's byte order does not matter.
		int32_t Word()
		{
			Need(4);
			const uint8_t *p = data + pc;
			pc += 4;
			return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
			               uint32_t(p[3]) << 24);
		}
		uint8_t Byte()
		{
			Need(1);
			return data[pc++];
		}
		int32_t Selector() { return compact ? int32_t(Byte()) : Word(); }
		// In the compact form the numbers below 240 take one byte. From 240 on a second byte
		// follows: 241 and 5 make 240 + 1 * 256 + 5 = 501. The other forms hold each number as a
		// whole word, which may be any value, so Execute must cope with numbers outside its
		// tables.
		int Opcode()
		{
			if (!compact) return Word();
			const uint8_t b0 = Byte();
			if (b0 < 240) return b0;
			return 240 + (b0 - 240) * 256 + Byte();
		}
		// Targets count from the start of the current module, not from the jump itself. When a
		// jump goes into another module, SetModule has to come first, or the target is checked
		// against the wrong size.
		void Jump(uint32_t target)
		{
			if (target >= size) Fault("ACS jump leaves its module");
			pc = target;
		}

		void Push(int32_t v)
		{
			if (stack.Count >= FACSValueStack::Slots) OutOfBounds();
			stack.Values[stack.Count++] = v;
		}
		int32_t Pop()
		{
			if (stack.Count <= 0) OutOfBounds();
			return stack.Values[--stack.Count];
		}
		// Gives a reference, so a p-code that takes one value and answers one can overwrite the
		// slot in place without a pop and a push. Depth 0 is the newest value and depth 1 the one
		// below it.
		int32_t &Top(int depth = 0)
		{
			if (stack.Count - 1 - depth < 0) OutOfBounds();
			return stack.Values[stack.Count - 1 - depth];
		}
		// A negative selector turns into a huge unsigned number and fails the same single test as
		// one that is too large.
		int32_t &Local(uint32_t n)
		{
			if (n >= localCount) LocalOutOfBounds();
			return locals[n];
		}
		// The slots hold pointers, so loads and stores act on whatever variable the slot points
		// to. Any selector outside 0 to 127, negative ones included, is a VM error rather than a
		// 0.
		int32_t *MapVar(int32_t sel)
		{
			if (uint32_t(sel) > 127) OutOfBounds();
			return module->MapVarSlots[sel];
		}

		bool RunVarCode(const FVarCode &code);
		void RunSpecial(int special, int count, const int32_t *args, bool pushResult);
		void Append(const char *s, size_t length);
		void Append(const char *s) { Append(s, strlen(s)); }
		// Ends the text being built and goes back to the one around it. Every p-code that finishes
		// a text must come through here after its last use of `text`; otherwise the next text
		// would begin with leftovers.
		void RestoreText()
		{
			if (!printStack.empty())
			{
				text = std::move(printStack.back());
				printStack.pop_back();
			}
			else
				text = FString();
		}
		void ShowText(bool bold);
		void CallFunction(FACSModule *from, int funcnum, bool discard);
		void Return(int32_t value);
		// Only marks the script. The run loop stops because the state is no longer
		// ACSState_Running, and the removal from the run list happens later, in Exit.
		void Terminate()
		{
			DebugPrintf(3, "%s finished\n", ScriptDisplayName(script->scriptnum).GetText());
			script->state = ACSState_PleaseRemove;
		}
		// Runs one p-code whose number is already read, on the member registers. Numbers it does
		// not know go to the variable table, then to ExecuteGame and from there to ExecuteWorld; a
		// false from the last one makes the p-code unknown, which ends the script.
		void Execute(int op);
		bool ExecuteGame(int op);
		bool ExecuteWorld(int op);
		template <bool Compact> bool RunLoop();
		void AppendName(int32_t n);
		// The array arguments of the character-appending p-codes: the range form pops a count and
		// a range offset first, and is refused (all four values popped) for a count below 1 or a
		// negative offset; then the array selector and the base index, the offset added to it.
		bool PopArrayRangeArgs(bool range, int32_t &count, int64_t &offset, int32_t &array);
		void AppendArrayChars(int op);
		void CopyStringToArray(int op);
		void ShowHudMessage(bool bold);
		void Exit();
	};

	const ACSLocalArrayList FACSCall::NoLocalArrays;

	void FACSCall::Append(const char *s, size_t length)
	{
		if (text.Length() + length > MaxTextLength)
		{
			if (!textReported)
				Printf("An ACS text passed %zu characters: the rest is dropped.\n", MaxTextLength);
			textReported = true;
			// Keeps the part that still fits: with 1048570 characters present and 10 to add, 6 go
			// in. The message comes once per interpreter call, so a loop that keeps printing does
			// not flood the console.
			length = text.Length() < MaxTextLength ? MaxTextLength - text.Length() : 0;
		}
		text.AppendRange(s, length);
	}

	// The actor a printed text is for: the shooter of a projectile that started the script.
	AActor *TextTarget(DLevelScript *script)
	{
		AActor *target = script->Activator();
		if (target != nullptr && target->player == nullptr && (target->flags & AF1_MISSILE) &&
		    AActor::Checked(target->target) != nullptr)
			target = target->target;
		return target;
	}

	void FACSCall::ShowText(bool bold)
	{
		AActor *target = TextTarget(script);
		// A text that is not bold shows only where the local view is that of the target. With no
		// target at all it shows for everyone, and a bold text skips the test.
		if (!bold && target != nullptr && !target->CheckLocalView()) return;
		const bool boldFlag =
		    bold && (gameinfo.correctprintbold || (script->level->flags2 & LEVEL2_HEXENHACK));
		const char *font =
		    script->activefont != nullptr ? FontService->FontName(script->activefont).GetChars() : nullptr;
		if (!boldFlag && font == nullptr)
			StatusBarService->MidPrint(text.GetText());
		else
			StatusBarService->MidPrintFont(text.GetText(), font, boldFlag);
	}

	bool FACSCall::RunVarCode(const FVarCode &code)
	{
		const EVarOp op = code.Op;
		const bool array = code.Kind >= VK_MapArray;
		const bool hasValue = op != VO_Load && op != VO_Inc && op != VO_Dec;
		// A zero divisor ends the script before the stack or the variable changes.
		if ((op == VO_Div || op == VO_Mod) && Top() == 0)
		{
			script->state = op == VO_Div ? ACSState_DivideByZero : ACSState_ModulusByZero;
			return false;
		}
		// The value lies above the index, so the pops must stay in this order. The selector comes
		// from the code rather than the stack and is read for each kind, so the code position is
		// right even if the element turns out not to exist.
		const int32_t value = hasValue ? Pop() : 0;
		const int32_t index = array ? Pop() : 0;
		const int32_t sel = Selector();
		int32_t *var = nullptr;
		switch (code.Kind)
		{
		case VK_Local:
			var = &Local(uint32_t(sel));
			break;
		case VK_MapVar:
			var = MapVar(sel);
			break;
		case VK_WorldVar:
			if (uint32_t(sel) > 255) OutOfBounds();
			var = &ACS_WorldVars[sel];
			break;
		case VK_GlobalVar:
			if (uint32_t(sel) > 63) OutOfBounds();
			var = &ACS_GlobalVars[sel];
			break;
		case VK_MapArray:
		{
			// Map arrays are reached in two steps: the selector names a map variable, and that
			// variable's value is the number of the array in the module. An index outside the
			// array leaves `var` null, while a selector outside the map variables is a VM error.
			ACSMapArray *a = module->GetArray(uint32_t(*MapVar(sel)));
			if (a != nullptr && uint32_t(index) < a->Count()) var = &a->Elements[index];
			break;
		}
		case VK_WorldArray:
		case VK_GlobalArray:
		{
			const bool world = code.Kind == VK_WorldArray;
			if (uint32_t(sel) > (world ? 255u : 63u)) OutOfBounds();
			ACSSparseArray &a = world ? ACS_WorldArrays[sel] : ACS_GlobalArrays[sel];
			if (!SparseArrayFull(a, index)) var = &a[index];
			break;
		}
		case VK_LocalArray:
		{
			if (uint32_t(sel) < localArrays->Arrays.size())
			{
				// Local arrays lie among the function's or script's ordinary locals, from
				// info.Offset on. The index is tested against the array's own size first, so that
				// it cannot run into a neighbouring variable; Local then checks the final position
				// as well.
				const ACSLocalArrayInfo &info = localArrays->Arrays[sel];
				if (uint32_t(index) < uint32_t(info.Size))
					var = &Local(uint32_t(info.Offset) + uint32_t(index));
			}
			break;
		}
		default:
			break;
		}
		// With no element behind `var` a load still has to push something, because the code that
		// follows expects one more value; it gets 0. Stores and the other operations are dropped.
		if (op == VO_Load)
			Push(var != nullptr ? *var : 0);
		else if (var != nullptr)
			*var = ApplyOp(op, *var, value);
		return true;
	}

	void FACSCall::RunSpecial(int special, int count, const int32_t *args, bool pushResult)
	{
		// ExecuteSpecial takes five arguments, so those the p-code did not carry are 0. `count`
		// must not be above 5.
		int32_t a[5] = {};
		for (int i = 0; i < count; i++)
			a[i] = args[i];
		const int r = ExecuteSpecial(script->level, special, script->activationline, script->Activator(),
		                             script->backside, a[0], a[1], a[2], a[3], a[4]);
		if (pushResult) Push(r);
	}

	// `from` is the module the number is looked up in; the lookup reports in `target` the module
	// that holds the code, which may be another one. An unknown function or a lack of stack space
	// ends the script through its state, without an exception.
	void FACSCall::CallFunction(FACSModule *from, int funcnum, bool discard)
	{
		FACSModule *target = nullptr;
		ACSFunctionEntry *callee = from != nullptr ? from->GetFunction(funcnum, target) : nullptr;
		if (callee == nullptr)
		{
			Printf("Function %d in %s out of range\n", funcnum,
			       ScriptDisplayName(script->scriptnum).GetText());
			script->state = ACSState_PleaseRemove;
			return;
		}
		if (stack.Count + callee->LocalCount > MaxCalleeStack)
		{
			Printf("Out of stack space in %s\n", ScriptDisplayName(script->scriptnum).GetText());
			script->state = ACSState_PleaseRemove;
			return;
		}
		// The arguments stay where the caller pushed them and become the callee's first locals.
		// With 10 values on the stack, 2 arguments and 3 locals, the locals start at slot 8 and
		// number 5, the frame slots take 13 to 26, and the callee's own values begin at 27.
		const int localsStart = stack.Count - callee->ArgCount;
		if (localsStart < 0) OutOfBounds();
		for (int i = 0; i < callee->LocalCount; i++)
			Push(0);
		// Saved before the registers below change, since the frame must hold the caller's module,
		// locals and position.
		frames.push_back(
		    {function, module, locals, localCount, localArrays, pc, discard, counter, localsStart});
		for (int i = 0; i < FrameSlots; i++)
			Push(0);
		function = callee;
		SetModule(target);
		locals = stack.Values + localsStart;
		localCount = uint32_t(callee->ArgCount + callee->LocalCount);
		localArrays = &callee->LocalArrays;
		Jump(callee->Address);
	}

	void FACSCall::Return(int32_t value)
	{
		if (frames.empty()) Fault("ACS return without a call");
		const Frame frame = frames.back();
		frames.pop_back();
		if (function != nullptr)
		{
			// `function` points into the callee's module, so its index can be worked out only
			// while `module` is still that module. This has to stay ahead of the SetModule call
			// below.
			const size_t index = size_t(function - module->Functions.data());
			if (index < module->FunctionCounters.size())
				module->FunctionCounters[index].AddRun(counter - frame.counterAtCall);
		}
		// The cut comes before the result is pushed, so the result lands where the first argument
		// was. In a call with 2 arguments on a stack of 10, the height goes back to 8 and then to
		// 9, or stays at 8 when the result is discarded.
		stack.Count = frame.localsStart;
		function = frame.function;
		SetModule(frame.module);
		locals = frame.locals;
		localCount = frame.localCount;
		localArrays = frame.localArrays;
		pc = frame.returnPc;
		if (!frame.discard) Push(value);
	}

	void FACSCall::Execute(int op)
	{
		switch (op)
		{
		case PCD_NoOp:
			break;
		case PCD_EndScript:
			Terminate();
			break;
		case PCD_PauseScript:
			// As for each p-code that waits, the changed state is what stops the run loop, and
			// Exit then saves the position after this p-code for the next run.
			script->state = ACSState_Suspended;
			break;
		case PCD_PushWord:
			Push(Word());
			break;
		// The locals and map variables most loops run on, ahead of the general variable path.
		case PCD_LoadLocal:
			Push(Local(uint32_t(Selector())));
			break;
		case PCD_StoreLocal:
		{
			const int32_t v = Pop();
			Local(uint32_t(Selector())) = v;
			break;
		}
		case PCD_AddToLocal:
		{
			const int32_t v = Pop();
			int32_t &var = Local(uint32_t(Selector()));
			var = int32_t(uint32_t(var) + uint32_t(v));
			break;
		}
		case PCD_IncrementLocal:
		{
			int32_t &var = Local(uint32_t(Selector()));
			var = int32_t(uint32_t(var) + 1);
			break;
		}
		case PCD_DecrementLocal:
		{
			int32_t &var = Local(uint32_t(Selector()));
			var = int32_t(uint32_t(var) - 1);
			break;
		}
		case PCD_LoadMapVar:
			Push(*MapVar(Selector()));
			break;
		case PCD_StoreMapVar:
		{
			const int32_t v = Pop();
			*MapVar(Selector()) = v;
			break;
		}
		case PCD_Special1:
		case PCD_Special1 + 1:
		case PCD_Special1 + 2:
		case PCD_Special1 + 3:
		case PCD_Special1 + 4:
		{
			// The count of arguments comes from the distance to the first number of the group, so
			// the five numbers of each such group must stay consecutive.
			const int count = op - PCD_Special1 + 1;
			const int special = Selector();
			int32_t args[5];
			// The last argument was pushed last and comes off first, so the array is filled from
			// its end.
			for (int i = count - 1; i >= 0; i--)
				args[i] = Pop() & argMask;
			RunSpecial(special, count, args, false);
			break;
		}
		case PCD_Special1Imm:
		case PCD_Special1Imm + 1:
		case PCD_Special1Imm + 2:
		case PCD_Special1Imm + 3:
		case PCD_Special1Imm + 4:
		{
			const int count = op - PCD_Special1Imm + 1;
			const int special = Selector();
			int32_t args[5];
			for (int i = 0; i < count; i++)
				args[i] = Word() & argMask;
			RunSpecial(special, count, args, false);
			break;
		}
		case PCD_Special1ImmByte:
		case PCD_Special1ImmByte + 1:
		case PCD_Special1ImmByte + 2:
		case PCD_Special1ImmByte + 3:
		case PCD_Special1ImmByte + 4:
		{
			const int count = op - PCD_Special1ImmByte + 1;
			const int special = Byte();
			int32_t args[5];
			for (int i = 0; i < count; i++)
				args[i] = Byte();
			RunSpecial(special, count, args, false);
			break;
		}
		case PCD_Special5Result:
		case PCD_Special5Word:
		case PCD_Special5WordResult:
		{
			// Two of the three forms hold the special's number as a whole word even in a compact
			// module; only PCD_Special5Result uses the selector width.
			const int special = op == PCD_Special5Result ? Selector() : Word();
			int32_t args[5];
			for (int i = 4; i >= 0; i--)
				args[i] = Pop() & argMask;
			RunSpecial(special, 5, args, op != PCD_Special5Word);
			break;
		}
		case PCD_Add:
		case PCD_Subtract:
		case PCD_Multiply:
		case PCD_IsEqual:
		case PCD_IsNotEqual:
		case PCD_IsLess:
		case PCD_IsGreater:
		case PCD_IsLessOrEqual:
		case PCD_IsGreaterOrEqual:
		case PCD_LogicalAnd:
		case PCD_LogicalOr:
		case PCD_BitAnd:
		case PCD_BitOr:
		case PCD_BitXor:
		case PCD_ShiftLeft:
		case PCD_ShiftRight:
		case PCD_FixedMultiply:
		case PCD_FixedDivide:
		{
			const int32_t b = Pop();
			// The left operand's slot also receives the answer, so two values become one without
			// another push. The unsigned copies are taken before the slot is overwritten and give
			// wrapping arithmetic.
			int32_t &a = Top();
			const uint32_t ua = uint32_t(a), ub = uint32_t(b);
			switch (op)
			{
			case PCD_Add:
				a = int32_t(ua + ub);
				break;
			case PCD_Subtract:
				a = int32_t(ua - ub);
				break;
			case PCD_Multiply:
				a = int32_t(ua * ub);
				break;
			case PCD_IsEqual:
				a = a == b;
				break;
			case PCD_IsNotEqual:
				a = a != b;
				break;
			case PCD_IsLess:
				a = a < b;
				break;
			case PCD_IsGreater:
				a = a > b;
				break;
			case PCD_IsLessOrEqual:
				a = a <= b;
				break;
			case PCD_IsGreaterOrEqual:
				a = a >= b;
				break;
			case PCD_LogicalAnd:
				a = a != 0 && b != 0;
				break;
			case PCD_LogicalOr:
				a = a != 0 || b != 0;
				break;
			case PCD_BitAnd:
				a = a & b;
				break;
			case PCD_BitOr:
				a = a | b;
				break;
			case PCD_BitXor:
				a = a ^ b;
				break;
			case PCD_ShiftLeft:
				a = int32_t(ua << (ub & 31));
				break;
			case PCD_ShiftRight:
				a = a >> (ub & 31);
				break;
			case PCD_FixedMultiply:
				// The product of two 16.16 numbers has 32 fraction bits, so it is made in 64 bits
				// and moved down by 16. 1.5 times 2.0 is 98304 * 131072 >> 16 = 196608, which is
				// 3.0. A product too large for 32 bits loses its upper bits.
				a = int32_t(uint64_t((int64_t(a) * b) >> 16));
				break;
			case PCD_FixedDivide:
			{
				// The magnitudes are 64-bit because that of INT32_MIN does not fit in 32 bits.
				const int64_t absA = std::llabs(int64_t(a)), absB = std::llabs(int64_t(b));
				// Tests whether the quotient fits before dividing. 1.0 / 2.0 has 65536 >> 15 = 2,
				// which is below 131072, and gives 32768, or 0.5. Otherwise the answer is the
				// limit with the quotient's sign. A divisor of 0 always lands there, so a
				// fixed-point division by zero does not end the script.
				if ((absA >> 15) < absB)
					a = int32_t((int64_t(a) * 65536) / b);
				else
					a = ((a ^ b) < 0) ? INT32_MIN : INT32_MAX;
				break;
			}
			default:
				break;
			}
			break;
		}
		case PCD_Divide:
		case PCD_Remainder:
		{
			const int32_t b = Top();
			if (b == 0)
			{
				// The state alone ends the run; Exit prints the message for it. The stack is left
				// as it was, which no longer matters since it goes away with this call.
				script->state = op == PCD_Divide ? ACSState_DivideByZero : ACSState_ModulusByZero;
				break;
			}
			Pop();
			int32_t &a = Top();
			a = ApplyOp(op == PCD_Divide ? VO_Div : VO_Mod, a, b);
			break;
		}
		case PCD_LogicalNot:
			Top() = Top() == 0;
			break;
		case PCD_Negate:
			Top() = int32_t(0u - uint32_t(Top()));
			break;
		case PCD_BitNot:
			Top() = ~Top();
			break;
		case PCD_Jump:
			Jump(uint32_t(Word()));
			break;
		case PCD_JumpIfTrue:
		{
			// The target is read even when the jump is not taken, because the code position has to
			// move past it either way.
			const uint32_t target = uint32_t(Word());
			if (Pop() != 0) Jump(target);
			break;
		}
		case PCD_JumpIfFalse:
		{
			const uint32_t target = uint32_t(Word());
			if (Pop() == 0) Jump(target);
			break;
		}
		case PCD_JumpIfCase:
		{
			const int32_t value = Word();
			const uint32_t target = uint32_t(Word());
			// The tested value is taken off only on a match. A chain of these p-codes can
			// therefore try one case after another on the same value, and when none matches the
			// value is still there for the code that follows.
			if (Top() == value)
			{
				Pop();
				Jump(target);
			}
			break;
		}
		case PCD_JumpTableSorted:
		{
			// The table starts at the next multiple of 4 from the start of the module: a pc of 13
			// moves to 16, and one of 16 stays. The table holds a count and then that many pairs
			// of words, case value and jump target.
			pc = (pc + 3) & ~3u;
			const int32_t n = Word();
			if (n < 0 || uint64_t(pc) + 8 * uint64_t(n) > size) Fault("ACS case table runs past its module");
			const uint32_t table = pc;
			const int32_t v = Top();
			// The search halves the range each time, so it finds a case only if the values ascend
			// as signed numbers. As with the single case test, the value is popped only on a
			// match.
			int lo = 0, hi = n - 1;
			// The place after the table, where the script goes on when no case matches. Word reads
			// at `pc`, so the loop moves it to a pair and puts it back; a match replaces it with
			// the target.
			pc = table + 8 * uint32_t(n);
			while (lo <= hi)
			{
				const int mid = lo + (hi - lo) / 2;
				uint32_t at = table + 8 * uint32_t(mid);
				const uint32_t save = pc;
				pc = at;
				const int32_t caseValue = Word();
				const uint32_t target = uint32_t(Word());
				pc = save;
				if (caseValue == v)
				{
					Pop();
					Jump(target);
					break;
				}
				if (caseValue < v)
					lo = mid + 1;
				else
					hi = mid - 1;
			}
			break;
		}
		case PCD_JumpToPoint:
		{
			const int32_t i = Pop();
			// The popped number is an index into the module's list of jump targets, not a code
			// position, so both the index and the target it yields are checked.
			if (uint32_t(i) >= module->JumpTargets.size()) Fault("ACS jump point out of range");
			Jump(uint32_t(module->JumpTargets[i]));
			break;
		}
		case PCD_PopValue:
			Pop();
			break;
		case PCD_Sleep:
		case PCD_SleepImm:
		case PCD_SleepImmByte:
		{
			const int32_t tics = op == PCD_Sleep ? Pop() : op == PCD_SleepImm ? Word() : Byte();
			const bool hexen =
			    module->Format == ACSFormat_Plain && GameSessionService->GameType() == GAME_Hexen;
			script->statedata = hexen ? int32_t(uint32_t(tics) + 1) : tics;
			// A wait of 0 or less is no wait at all: the script goes straight on. The countdown
			// itself is in Run, which takes one off at each call.
			if (script->statedata >= 1) script->state = ACSState_Delayed;
			break;
		}
		case PCD_RandomRange:
		case PCD_RandomRangeImm:
		case PCD_RandomRangeImmByte:
		{
			int32_t a, b;
			if (op == PCD_RandomRange)
				b = Pop(), a = Pop();
			else if (op == PCD_RandomRangeImm)
				a = Word(), b = Word();
			else
				a = Byte(), b = Byte();
			Push(RandomInRange(a, b));
			break;
		}
		case PCD_WaitForTag:
		case PCD_WaitForTagImm:
			// The tag is kept in statedata and not looked at here. The script stops in any case,
			// and Run makes the first test at the next Interpret, so even an idle sector costs one
			// round.
			script->statedata = op == PCD_WaitForTag ? Pop() : Word();
			script->state = ACSState_TagWait;
			break;
		case PCD_WaitForPolyobj:
		case PCD_WaitForPolyobjImm:
			script->statedata = op == PCD_WaitForPolyobj ? Pop() : Word();
			script->state = ACSState_PolyWait;
			break;
		case PCD_WaitForScript:
		case PCD_WaitForScriptImm:
		case PCD_WaitForNamedScript:
		{
			DACSThinker *controller = script->Controller();
			bool scriptWaitNow = false;
			if (op == PCD_WaitForScript)
				script->statedata = Pop();
			else if (op == PCD_WaitForScriptImm)
			{
				script->statedata = Word();
				scriptWaitNow = (script->level->compatflags2 & COMPATF2_SCRIPTWAIT) != 0;
			}
			else
			{
				const char *name = script->module->Set->LookupString(uint32_t(Pop()));
				// Named scripts go by the negated index of their name, the same key RunningScripts
				// is asked for, so numbered and named scripts share one map without clashing.
				script->statedata = -FName(name != nullptr ? name : "").GetIndex();
			}
			// Two waits in a row are needed for a script that has not started: ScriptWaitPre lasts
			// until the script appears among the running ones, ScriptWait until it is gone. If it
			// is running already, or the compatibility flag is set for the immediate form, the
			// first is skipped. A script that never starts keeps its waiter in ScriptWaitPre.
			if (scriptWaitNow ||
			    (controller != nullptr && controller->RunningScripts.CheckKey(script->statedata) != nullptr))
				script->state = ACSState_ScriptWait;
			else
				script->state = ACSState_ScriptWaitPre;
			script->MoveToRunListTail();
			break;
		}
		case PCD_RestartScript:
		{
			// Only the code position goes back to the start. The local variables, the values on
			// the stack and the p-code count stay as they are, so a script that restarts without
			// ever waiting still meets the runaway limit.
			const ACSScriptEntry *entry = module->FindScript(script->scriptnum);
			if (entry == nullptr) Fault("ACS restart of a script its module does not hold");
			Jump(entry->Address);
			break;
		}
		case PCD_PushOneByte:
			Push(Byte());
			break;
		case PCD_PushByteList:
		{
			const int n = Byte();
			for (int i = 0; i < n; i++)
				Push(Byte());
			break;
		}
		case PCD_PushTwoBytes:
		case PCD_PushThreeBytes:
		case PCD_PushFourBytes:
		case PCD_PushFiveBytes:
			for (int i = 0; i < op - PCD_PushTwoBytes + 2; i++)
				Push(Byte());
			break;
		case PCD_Duplicate:
			Push(Top());
			break;
		case PCD_SwapTop:
			std::swap(Top(), Top(1));
			break;
		case PCD_SetResult:
			result = Pop();
			break;
		case PCD_PlayMovieStub:
			// No film is played: the argument's slot is overwritten with -1 as the answer, which
			// keeps the stack height right.
			Top() = -1;
			break;
		case PCD_FixedSine:
		case PCD_FixedCosine:
		{
			const uint32_t angle = ACSAngleToBinary(Top());
			const double v =
			    op == PCD_FixedSine ? FQuarterSineTable::Sin(angle) : FQuarterSineTable::Cos(angle);
			// The answer is 16.16: an angle of 16384 is a quarter turn, so its sine is 65536, or
			// 1.0.
			Top() = int32_t(std::llround(v * 65536));
			break;
		}
		case PCD_VectorToAngle:
		{
			// y was pushed last. The factor below turns radians into degrees, and the way through
			// an unsigned 32-bit angle makes the answer 0 to 65535: x = 0, y = 1 gives 16384, and
			// x = 0, y = -1 gives 49152 rather than a negative angle.
			const int32_t y = Pop();
			int32_t &x = Top();
			const double degrees = det_atan2(double(y), double(x)) * 57.29577951308232;
			const uint32_t angle = uint32_t(int64_t(std::llround(degrees * (4294967296.0 / 360.0))));
			x = int32_t(double(angle) * (360.0 / 4294967296.0) * (65536.0 / 360.0));
			break;
		}
		case PCD_CallModuleFunction:
		case PCD_CallModuleFunctionDiscard:
		{
			const int funcnum = Selector();
			CallFunction(module, funcnum, op == PCD_CallModuleFunctionDiscard);
			break;
		}
		case PCD_PushModuleFunctionRef:
			// Joins the function's number with the number base of its module, so the reference can
			// be passed to code of another module and still find its way back.
			Push(Selector() | int32_t(module->StringNumberBase));
			break;
		case PCD_CallModuleFunctionRef:
		{
			const int32_t ref = Pop();
			// Takes a reference apart: the bits from 20 up are the module's number in the set and
			// the low 16 the function's. 0x300005 is function 5 of module 3. CallFunction accepts
			// a null module and reports the function as out of range.
			FACSModule *target = module->Set->GetModule(unsigned(ref >> 20));
			CallFunction(target, ref & 0xFFFF, false);
			break;
		}
		case PCD_ReturnNothing:
			Return(0);
			break;
		case PCD_ReturnWithValue:
			Return(Pop());
			break;
		case PCD_InvokeBuiltin:
		{
			int argc, index;
			if (compact)
			{
				argc = Byte();
				index = int16_t(uint16_t(Byte() | Byte() << 8));
			}
			else
			{
				argc = Word();
				index = Word();
			}
			if (argc < 0 || argc > stack.Count) OutOfBounds();
			// Past the arguments a function reads the slots above them, as the compiler's
			// unchecked calls expect; past the stack's end it reads 0.
			int32_t args[MaxBuiltinArgs] = {};
			const int first = stack.Count - argc;
			for (int i = 0; i < MaxBuiltinArgs && first + i < FACSValueStack::Slots; i++)
				args[i] = stack.Values[first + i];
			// A call with more values than the copy holds (only a script function call takes
			// that many) reads them where they stand.
			const int32_t *given = argc > MaxBuiltinArgs ? stack.Values + first : args;
			int needed = 0;
			const int32_t r = script->CallBuiltin(argc, index, given, needed);
			// `needed` stays 0 unless the built-in wants more arguments than it got. Even then an
			// answer is pushed, so the script goes on with a balanced stack.
			if (needed != 0)
				Printf("Called ACS function index %d with too few args: %d (need %d)\n", index, argc, needed);
			// Removes the arguments all at once, however many the call had, before the answer
			// takes their place.
			stack.Count = first;
			Push(r);
			break;
		}
		case PCD_PushLineSide:
			Push(script->backside ? 1 : 0);
			break;
		case PCD_EraseActivationLineSpecial:
			if (script->activationline != nullptr)
			{
				script->activationline->special = 0;
				DebugPrintf(4, "Cleared line special on line %d\n", script->activationline->Index());
			}
			break;
		case PCD_CountPlayers:
			Push(CountPlayersInGame());
			break;
		case PCD_PushLevelTime:
			Push(script->level->time);
			break;
		case PCD_PushIsNetGame:
			Push(netgame ? 1 : 0);
			break;
		case PCD_PushIsSinglePlayer:
			Push(multiplayer ? 0 : 1);
			break;
		case PCD_StoreLevelGravity:
		case PCD_StoreLevelGravityImm:
			script->level->gravity = (op == PCD_StoreLevelGravity ? Pop() : Word()) / 65536.0;
			break;
		case PCD_StoreLevelAirControl:
		case PCD_StoreLevelAirControlImm:
			script->level->aircontrol = (op == PCD_StoreLevelAirControl ? Pop() : Word()) / 65536.0;
			// The friction is derived from the air control just stored, so the update has to
			// follow the assignment.
			script->level->UpdateAirFriction();
			break;
		case PCD_PushLevelInfo:
		{
			FLevelLocals *l = script->level;
			const int32_t values[] = {l->partime,         l->cluster,     l->levelnum,    l->total_secrets,
			                          l->found_secrets,   l->total_items, l->found_items, l->total_monsters,
			                          l->killed_monsters, l->sucktime};
			int32_t &key = Top();
			// The key on the stack is an index into the list above: 0 answers the par time and 4
			// the secrets found. The bound must match the length of the list; any other key, a
			// negative one included, answers 0.
			key = uint32_t(key) < 10 ? values[key] : 0;
			break;
		}
		case PCD_BeginText:
			// The outer text is set aside when there is something to keep, or when others wait
			// already, so that each RestoreText finds its own level. An empty outermost text needs
			// no entry, because RestoreText leaves an empty text when the stack has none.
			if (!text.IsEmpty() || !printStack.empty()) printStack.push_back(text);
			text = FString();
			break;
		case PCD_AppendString:
			if (const char *s = module->Set->LookupString(uint32_t(Pop()), true)) Append(s);
			break;
		case PCD_AppendNumber:
			Append(FString::MakeFormatted("%d", Pop()).GetText());
			break;
		case PCD_AppendChar:
		{
			const char c = char(Pop() & 255);
			Append(&c, 1);
			break;
		}
		case PCD_AppendFixed:
			Append(FString::MakeFormatted("%g", Pop() / 65536.0).GetText());
			break;
		case PCD_AppendHex:
			Append(FString::MakeFormatted("%X", uint32_t(Pop())).GetText());
			break;
		case PCD_AppendBinary:
		{
			// Collects the digits from the lowest bit and fills the buffer backwards, so 5 comes
			// out as 101. Testing at the end of the loop makes 0 print one digit. Append gets the
			// length, so no terminating zero is needed.
			uint32_t v = uint32_t(Pop());
			char digits[33];
			int n = 0;
			do
			{
				digits[32 - ++n] = char('0' + (v & 1));
				v >>= 1;
			} while (v != 0);
			Append(digits + 32 - n, size_t(n));
			break;
		}
		case PCD_ShowText:
		case PCD_ShowTextBold:
			ShowText(op == PCD_ShowTextBold);
			RestoreText();
			break;
		case PCD_LogText:
			Printf("%s\n", text.GetText());
			RestoreText();
			break;
		case PCD_EndTextAsString:
		{
			// The text goes into the pool before RestoreText, which would replace it with the
			// outer one.
			const int32_t s = GlobalACSStrings.AddString(text);
			RestoreText();
			Push(s);
			break;
		}
		case PCD_PoolModuleString:
		{
			int32_t &i = Top();
			// Looks the number up in this module alone, unlike the other p-codes, which ask the
			// whole set. The pooled number that replaces it no longer depends on the module. A
			// number that resolves to nothing becomes the number of an empty string.
			const char *s = module->LookupString(uint32_t(i));
			i = s != nullptr ? GlobalACSStrings.AddString(s) : GlobalACSStrings.AddString("");
			break;
		}
		case PCD_StringLength:
		{
			int32_t &s = Top();
			const char *t = module->Set->LookupString(uint32_t(s));
			if (t == nullptr)
			{
				static bool warned = false;
				if (!warned)
					PrintfEx(PRINT_HIGHLIGHT,
					         "Warning: ACS function strlen called with invalid string argument.\n");
				warned = true;
				s = 0;
			}
			else
				s = int32_t(strlen(t));
			break;
		}
		default:
		{
			// Numbers past the table come from the module as they stand (and a compact module's
			// two bytes reach 16,319): they are unknown p-codes too.
			if (unsigned(op) < unsigned(PCD_Count) && VarCodes.Codes[op].Kind != VK_None)
			{
				RunVarCode(VarCodes.Codes[op]);
				break;
			}
			if (ExecuteGame(op)) break;
			Printf("Unknown P-Code %d in %s\n", op, ScriptDisplayName(script->scriptnum).GetText());
			Terminate();
			break;
		}
		}
	}

	// Small negative numbers stand for level and skill texts, and 1 to 8 for players counted from
	// 1, so 3 means slot 2. Everything else, such as 0, -6 or 9, falls through to the activator. A
	// player who is not in the game appears as "Player 3".
	void FACSCall::AppendName(int32_t n)
	{
		FLevelLocals *level = script->level;
		switch (n)
		{
		case -1:
			Append(level->LevelName.GetText());
			return;
		case -2:
		case -4:
		case -5:
		{
			FString name = n == -2 ? level->MapName : n == -4 ? level->NextMap : level->NextSecretMap;
			name.ToUpper();
			Append(name.GetText());
			return;
		}
		case -3:
			Append(G_SkillName().GetText());
			return;
		default:
			break;
		}
		if (n >= 1 && n <= 8)
		{
			if (!playeringame[n - 1])
				Append(FString::MakeFormatted("Player %d", n).GetText());
			else
				Append(players[n - 1].UserName.GetText());
			return;
		}
		AActor *a = script->Activator();
		if (a == nullptr)
			Append(" ");
		else if (a->player != nullptr)
			Append(a->player->UserName.GetText());
		else
			Append(a->GetTag().GetText());
	}

	// The array a selector names for the character p-codes: false when it stops the text. Map
	// and local selectors out of range stop it; world and global ones are VM errors.
	bool FACSCall::PopArrayRangeArgs(bool range, int32_t &count, int64_t &offset, int32_t &array)
	{
		// Without a range there is no limit on the count; the text then ends at the first zero
		// element or at the end of the array.
		count = INT32_MAX;
		int32_t rangeOffset = 0;
		if (range)
		{
			count = Pop();
			rangeOffset = Pop();
			if (count <= 0 || rangeOffset < 0)
			{
				// The selector and the base index are still on the stack when the range is
				// refused. They have to go as well, or the next p-code would take them for its own
				// values.
				Pop();
				Pop();
				return false;
			}
		}
		array = Pop();
		// Added in 64 bits, because base and offset may each be close to the 32-bit limit and
		// their sum must not wrap to a negative index.
		offset = int64_t(Pop()) + rangeOffset;
		return true;
	}

	void FACSCall::AppendArrayChars(int op)
	{
		const bool range = op == PCD_AppendMapCharRange || op == PCD_AppendWorldCharRange ||
		                   op == PCD_AppendGlobalCharRange || op == PCD_AppendLocalCharRange;
		int32_t count, sel;
		int64_t start;
		if (!PopArrayRangeArgs(range, count, start, sel)) return;
		auto take = [&](int32_t value)
		{
			const char c = char(value & 255);
			Append(&c, 1);
		};
		if (op == PCD_AppendMapChars || op == PCD_AppendMapCharRange)
		{
			ACSMapArray *a = module->GetArray(uint32_t(*MapVar(sel)));
			if (a == nullptr) return;
			for (int64_t i = start, n = 0; n < count && i >= 0 && i < int64_t(a->Count()); i++, n++)
			{
				if (a->Elements[size_t(i)] == 0) break;
				take(a->Elements[size_t(i)]);
			}
		}
		else if (op == PCD_AppendLocalChars || op == PCD_AppendLocalCharRange)
		{
			if (uint32_t(sel) >= localArrays->Arrays.size()) return;
			const ACSLocalArrayInfo &info = localArrays->Arrays[sel];
			for (int64_t i = start, n = 0; n < count && i >= 0 && i < int64_t(info.Size); i++, n++)
			{
				const int32_t v = Local(uint32_t(info.Offset + i));
				if (v == 0) break;
				take(v);
			}
		}
		else
		{
			const bool world = op == PCD_AppendWorldChars || op == PCD_AppendWorldCharRange;
			if (uint32_t(sel) > (world ? 255u : 63u)) OutOfBounds();
			ACSSparseArray &a = world ? ACS_WorldArrays[sel] : ACS_GlobalArrays[sel];
			// These arrays have no length, so the text ends at the first element that is missing
			// or zero. The bound keeps the index within what the conversion to a 32-bit key can
			// hold.
			for (int64_t i = start, n = 0; n < count && i <= INT32_MAX; i++, n++)
			{
				const int32_t *v = a.CheckKey(int32_t(i));
				if (v == nullptr || *v == 0) break;
				take(*v);
			}
		}
	}

	// Takes five values off and overwrites the sixth, the base index, with 1 or 0. `soffset` skips
	// characters of the string, while `offset` moves the place in the array. If it skips past the
	// end of the string, or the string does not exist, nothing is written and the answer is 1.
	void FACSCall::CopyStringToArray(int op)
	{
		const int32_t soffset = Pop();
		const int32_t s = Pop();
		const int32_t length = Pop();
		const int32_t offset = Pop();
		const int32_t sel = Pop();
		int32_t &result = Top();
		const int32_t base = result;
		if (offset < 0 || soffset < 0)
		{
			result = 0;
			return;
		}
		const char *text = module->Set->LookupString(uint32_t(s));
		if (text == nullptr || strlen(text) < size_t(soffset))
		{
			result = 1;
			return;
		}
		text += soffset;
		const size_t textLength = strlen(text);
		const int64_t start = int64_t(base) + offset;
		int64_t limit = length;
		size_t copied = 0;
		// Stores the characters (the terminating zero included) up to the limit through `store`.
		auto copy = [&](auto store)
		{
			for (; int64_t(copied) < limit && copied <= textLength; copied++)
				store(start + int64_t(copied), int32_t(int8_t(text[copied])));
		};
		if (op == PCD_CopyStringToMapArray)
		{
			ACSMapArray *a = nullptr;
			if (sel >= 1 && sel <= 127)
			{
				const uint32_t number = uint32_t(*MapVar(sel));
				a = module->GetArray(number);
			}
			if (a == nullptr || start < 0)
			{
				result = 0;
				return;
			}
			// The smaller of the room left in the array and the requested length. For "abc" and a
			// length of 10, an array with room for 3 takes the letters but not the zero, and the
			// answer is 0; with room for 4 the zero fits and it is 1. A start past the end makes
			// the limit negative and copies nothing.
			limit = std::min<int64_t>(int64_t(a->Count()) - start, length);
			if (limit > 0) copy([&](int64_t i, int32_t v) { a->Elements[size_t(i)] = v; });
		}
		else if (op == PCD_CopyStringToLocalArray)
		{
			copy(
			    [&](int64_t i, int32_t v)
			    {
				    if (uint32_t(sel) >= localArrays->Arrays.size()) return;
				    const ACSLocalArrayInfo &info = localArrays->Arrays[sel];
				    if (i < 0 || i >= info.Size) return;
				    Local(uint32_t(info.Offset + i)) = v;
			    });
		}
		else
		{
			const bool world = op == PCD_CopyStringToWorldArray;
			if (uint32_t(sel) > (world ? 255u : 63u)) OutOfBounds();
			ACSSparseArray &a = world ? ACS_WorldArrays[sel] : ACS_GlobalArrays[sel];
			copy(
			    [&](int64_t i, int32_t v)
			    {
				    if (i < INT32_MIN || i > INT32_MAX || SparseArrayFull(a, int32_t(i))) return;
				    a[int32_t(i)] = v;
			    });
		}
		// Done when the zero went in, or the range length ran out exactly where the text ends; an
		// array that ends there has no room for the zero.
		result =
		    (copied > textLength || (int64_t(copied) == int64_t(length) && copied == textLength)) ? 1 : 0;
	}

	void FACSCall::ShowHudMessage(bool bold)
	{
		// The six fixed values lie directly below the mark and the optional ones above it. With
		// the mark at 8 and 10 values on the stack, slots 2 to 7 are the fixed ones and 8 and 9
		// the options. Without a mark the top of the stack serves, which means no options.
		const int m = hudMarker < 0 ? stack.Count : hudMarker;
		if (m < 6 || m > stack.Count) OutOfBounds();
		// The option counted from 0 above the mark, converted from 16.16, or the default when the
		// script pushed fewer.
		auto option = [&](int i, double def)
		{ return m + i < stack.Count ? stack.Values[m + i] / 65536.0 : def; };
		const int32_t *fixedArgs = stack.Values + m - 6;
		const uint32_t type = uint32_t(fixedArgs[0]);
		const int32_t id = fixedArgs[1];
		AActor *target = TextTarget(script);
		// The message is shown when it is bold, when there is no target, or when the target is the
		// local player's own actor. The clean-up at the end of the function runs either way, so
		// the script behaves alike whether or not the message appears here.
		const bool show = bold || target == nullptr || target == players[consoleplayer].mo;
		if (show)
		{
			FHudMessageRecord msg;
			// One type bit says what this slot holds: with it, a string number naming a colour;
			// without it, a colour number, where anything outside 0 to 25 becomes 11.
			int32_t color = fixedArgs[2];
			if (type & 0x40000000)
			{
				const char *name = module->Set->LookupString(uint32_t(color));
				color = FontService->FindFontColor(FName(name != nullptr ? name : "", true));
			}
			else if (uint32_t(color) > 25)
				color = 11;
			msg.Color = color;
			msg.Font = script->activefont;
			msg.Text = text;
			msg.HudWidth = script->hudwidth;
			msg.HudHeight = script->hudheight;
			msg.X = fixedArgs[3] / 65536.0;
			msg.Y = fixedArgs[4] / 65536.0;
			msg.HoldTime = fixedArgs[5] / 65536.0;
			switch (type & 255)
			{
			case 1:
				msg.Kind = FHudMessageRecord::FadeOut;
				msg.FadeOutTime = option(0, 0.5);
				msg.Alpha = option(1, 1.0);
				break;
			case 2:
				msg.Kind = FHudMessageRecord::TypeOn;
				msg.TypeOnTime = option(0, 0.05);
				msg.FadeOutTime = option(1, 0.5);
				msg.Alpha = option(2, 1.0);
				break;
			case 3:
				msg.Kind = FHudMessageRecord::FadeInOut;
				msg.FadeInTime = option(0, 0.5);
				msg.FadeOutTime = option(1, 0.5);
				msg.Alpha = option(2, 1.0);
				break;
			default:
				msg.Kind = FHudMessageRecord::Plain;
				msg.Alpha = option(0, 1.0);
				break;
			}
			msg.ClipLeft = script->cliprectleft;
			msg.ClipTop = script->cliprectop;
			msg.ClipWidth = script->cliprectwidth;
			msg.ClipHeight = script->cliprectheight;
			msg.ClipAspect = script->cliprectaspect;
			msg.WrapWidth = script->wrapwidth;
			msg.VisibilityFlags = int32_t((type >> 16) & 7);
			msg.NoWrap = (type & 0x08000000) != 0;
			msg.SetAlpha = (type & 0x10000000) != 0;
			msg.Additive = (type & 0x20000000) != 0;
			// An id of 0 stays 0, and any other gets its top eight bits set, so 1 is passed on as
			// 0xFF000001. The last argument is a number from 0 to 15 out of bits 12 to 15 of the
			// type.
			StatusBarService->AttachHudMessage(msg, id != 0 ? uint32_t(id) | 0xFF000000u : 0u,
			                                   int((type >> 12) & 15));
			if (type & 0x80000000u)
			{
				static const char dashes[] = "----------------------------------------";
				// Colours 0 to 25 map to the letters A to Z that follow the colour escape, so 3
				// gives D. Colour 11, and any value outside the range that a name lookup may give,
				// prints as a dash.
				const char letter = (color >= 0 && color <= 25 && color != 11) ? char('A' + color) : '-';
				PrintfEx(1026, "\n\034%c%s\n%s\n%s\n", letter, dashes, text.GetText(), dashes);
			}
		}
		RestoreText();
		// Drops the options and the six fixed values together.
		stack.Count = m - 6;
	}

	bool FACSCall::ExecuteGame(int op)
	{
		FLevelLocals *level = script->level;
		// Turns a string number from the stack into text, through the whole module set. The answer
		// may be null, so each use has to allow for it.
		auto str = [&](int32_t n) { return module->Set->LookupString(uint32_t(n)); };
		// A string number written into the code counts within its own module, so the module's base
		// is added before it goes where numbers from the stack go. Each call also moves the code
		// position on by one word.
		auto immString = [&]() { return int32_t(uint32_t(Word()) | module->StringNumberBase); };
		auto exec = [&](const char *function, AActor *actor, int32_t name, int32_t amount, bool withAmount)
		{
			if (withAmount)
				return ScriptUtil::Exec(FName(function), ScriptUtil::Object, actor, ScriptUtil::Int, name,
				                        ScriptUtil::Int, amount, ScriptUtil::End);
			return ScriptUtil::Exec(FName(function), ScriptUtil::Object, actor, ScriptUtil::End);
		};
		switch (op)
		{
		// ---- counting and spawning ----
		case PCD_CountThings:
		case PCD_CountThingsImm:
		{
			const int32_t tid = op == PCD_CountThings ? Pop() : 0;
			const int32_t type = op == PCD_CountThings ? Pop() : Word();
			// The immediate form holds the type first and the tid second, the reverse of the order
			// in which the stack form pops them; that is why the tid is read only here. The -1
			// arguments mean no class name and no sector tag.
			Push(script->CountLiveThings(type, -1, op == PCD_CountThings ? tid : Word(), -1));
			break;
		}
		case PCD_CountThingsByName:
		{
			const int32_t tid = Pop();
			const int32_t name = Pop();
			Push(script->CountLiveThings(-1, name, tid, -1));
			break;
		}
		case PCD_CountThingsInSector:
		case PCD_CountThingsByNameInSector:
		{
			// The parts of one declaration are initialised from left to right, so the order of
			// these pops is fixed: the tag is on top. As arguments of one call the pops would have
			// no fixed order.
			const int32_t tag = Pop(), tid = Pop(), what = Pop();
			Push(op == PCD_CountThingsInSector ? script->CountLiveThings(what, -1, tid, tag)
			                                   : script->CountLiveThings(-1, what, tid, tag));
			break;
		}
		case PCD_SpawnAt:
		case PCD_SpawnAtImm:
		{
			int32_t v[6];
			if (op == PCD_SpawnAt)
				for (int i = 5; i >= 0; i--)
					v[i] = Pop();
			else
			{
				v[0] = immString();
				for (int i = 1; i < 6; i++)
					v[i] = Word();
			}
			Push(SpawnActorAtFixed(script, v[0], v[1], v[2], v[3], v[4], v[5], false));
			break;
		}
		case PCD_SpawnAtSpot:
		case PCD_SpawnAtSpotImm:
		{
			int32_t v[4];
			if (op == PCD_SpawnAtSpot)
				for (int i = 3; i >= 0; i--)
					v[i] = Pop();
			else
			{
				v[0] = immString();
				for (int i = 1; i < 4; i++)
					v[i] = Word();
			}
			Push(script->SpawnAtSpotActors(v[0], v[1], v[2], v[3], false));
			break;
		}
		case PCD_SpawnAtSpotFacing:
		{
			const int32_t tid = Pop(), spot = Pop(), cls = Pop();
			Push(script->SpawnAtSpotActorsFacing(cls, spot, tid, false));
			break;
		}

		// ---- reading actors and players ----
		case PCD_PushActivatorTeam:
		{
			const int n = PlayerNumberOf(script->Activator());
			Push(n >= 0 ? GetPlayerTeam(n) : 0);
			break;
		}
		case PCD_PushActivatorHealth:
		{
			AActor *a = script->Activator();
			Push(a != nullptr ? a->health : 0);
			break;
		}
		case PCD_PushActivatorArmor:
		{
			AActor *a = script->Activator();
			AActor *armor = a != nullptr ? a->FindInventoryByName(FName("BasicArmor"), true) : nullptr;
			const int32_t *amount = armor != nullptr ? ActorIntField(armor, "Amount") : nullptr;
			Push(amount != nullptr ? *amount : 0);
			break;
		}
		case PCD_PushActivatorFrags:
		{
			AActor *a = script->Activator();
			Push(a != nullptr && a->player != nullptr ? a->player->fragcount : 0);
			break;
		}
		case PCD_PushPlayerNumber:
			Push(PlayerNumberOf(script->Activator()));
			break;
		case PCD_PushActivatorTid:
		{
			AActor *a = script->Activator();
			Push(a != nullptr ? a->tid : 0);
			break;
		}
		case PCD_PushSigilPieces:
		{
			PClassInfo *sigil = PClassInfo::FindClass(FName("Sigil", true));
			AActor *item = sigil != nullptr ? ExactItem(script->Activator(), sigil) : nullptr;
			Push(item != nullptr ? item->health : 0);
			break;
		}
		case PCD_PushActorX:
		case PCD_PushActorY:
		case PCD_PushActorElevation:
		case PCD_PushActorFloorHeight:
		case PCD_PushActorCeilingHeight:
		case PCD_PushActorAngle:
		case PCD_PushActorPitch:
		case PCD_PushActorLightLevel:
		{
			// The slot holds the tid on the way in and the answer on the way out, so the actor
			// must be found before anything is written to it.
			int32_t &v = Top();
			AActor *a = ACS_SelectActor(script, v);
			if (a == nullptr)
			{
				v = 0;
				break;
			}
			switch (op)
			{
			case PCD_PushActorX:
				v = ToFixed(a->pos.X);
				break;
			case PCD_PushActorY:
				v = ToFixed(a->pos.Y);
				break;
			case PCD_PushActorElevation:
			{
				double z = a->pos.Z;
				// The height includes the bobbing, which is worked out here on top of the actor's
				// own z. The factor 5.625 is 360/64, so at a FloatBobFactor of 1 the movement
				// repeats every 64 tics.
				if (a->flags2 & AF2_FLOATBOB)
					z += 8 * a->FloatBobStrength *
					     AngleSin((level->maptime * a->FloatBobFactor + a->FloatBobPhase) * 5.625);
				v = ToFixed(z);
				break;
			}
			case PCD_PushActorFloorHeight:
				v = ToFixed(a->floorz);
				break;
			case PCD_PushActorCeilingHeight:
				v = ToFixed(a->ceilingz);
				break;
			case PCD_PushActorAngle:
				// Yaw answers 0 to 65535 while pitch, below, is signed: a pitch of -45 degrees
				// comes out as -8192, not as 57344.
				v = DegreesToACS(a->angle, false);
				break;
			case PCD_PushActorPitch:
				v = DegreesToACS(a->pitch, true);
				break;
			default:
				v = ActorLightLevel(a);
				break;
			}
			break;
		}
		case PCD_GetActorPropertyByTid:
		{
			const int32_t property = Pop();
			Top() = script->ReadActorProperty(Top(), property);
			break;
		}
		case PCD_SetActorPropertyByTid:
		{
			const int32_t value = Pop(), property = Pop(), tid = Pop();
			script->WritePropertyOfTid(tid, property, value);
			break;
		}
		case PCD_SetFloorWatcher:
		case PCD_SetCeilingWatcher:
		{
			int32_t v[8];
			for (int i = 7; i >= 0; i--)
				v[i] = Pop();
			// Only the first sector with the tag is watched, however many share it, and with none
			// no watcher is made. The eight values are popped beforehand, so the stack is right in
			// both cases.
			Sector *sector = FirstTaggedSector(level, v[0]);
			if (sector == nullptr) break;
			auto *watcher =
			    static_cast<DPlaneWatcher *>(level->NewThinker(RUNTIME_CLASS(DPlaneWatcher), STAT_DEFAULT));
			watcher->Arm(sector, op == PCD_SetCeilingWatcher, v[1], v[2], v + 3, script->Activator(),
			             script->activationline, script->backside);
			break;
		}
		case PCD_FadeScreenTo:
		{
			const int32_t time = Pop(), amount = Pop(), b = Pop(), g = Pop(), r = Pop();
			script->FadeScreensToColour(r, g, b, amount, time);
			break;
		}
		case PCD_FadeScreenRange:
		{
			int32_t v[9];
			for (int i = 8; i >= 0; i--)
				v[i] = Pop();
			script->FadePlayerScreens(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
			break;
		}
		case PCD_CancelScreenFade:
		{
			AActor *a = script->Activator();
			TThinkerIterator<DFlashFader> it(level, MAX_STATNUM + 1);
			// Without an activator every screen fade of the level is cancelled; otherwise only
			// those made for that actor.
			for (DFlashFader *fader; (fader = it.Next()) != nullptr;)
				if (a == nullptr || AActor::Checked(fader->ForWho) == a) fader->Cancel();
			break;
		}
		case PCD_SetActorAngleByTid:
		case PCD_SetActorPitchByTid:
		{
			const int32_t angle = Pop(), tid = Pop();
			if (op == PCD_SetActorAngleByTid)
				script->ApplyActorYaw(tid, angle, false);
			else
				script->ApplyActorPitch(tid, angle, false);
			break;
		}
		case PCD_PushActorKindBits:
			Top() = script->ActorKindBits(Top());
			break;
		case PCD_CheckActivatorWeapon:
		{
			int32_t &v = Top();
			AActor *a = script->Activator();
			// Resolved before the slot is reset to 0, because the string number and the answer
			// share it.
			const char *text = str(v);
			v = 0;
			if (a != nullptr && a->player != nullptr && a->player->ReadyWeapon != nullptr && text != nullptr)
				v = a->player->ReadyWeapon->GetClass()->TypeName == FName(text, true) ? 1 : 0;
			break;
		}
		case PCD_PushAmmoCapacity:
		{
			int32_t &v = Top();
			AActor *a = script->Activator();
			PClassInfo *cls = a != nullptr ? AmmoClass(str(v)) : nullptr;
			v = 0;
			if (cls == nullptr) break;
			AActor *item = ExactItem(a, cls);
			static const FName nameMaxAmount("MaxAmount");
			PSymbol *sym = cls->FindSymbol(nameMaxAmount, true);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) break;
			// An item the activator carries answers with its own capacity. Without one the class
			// defaults are read at the same field offset, so a script learns the capacity of
			// ammunition the actor has never owned.
			const uint8_t *base = item != nullptr ? reinterpret_cast<const uint8_t *>(item) : cls->Defaults;
			if (base != nullptr)
				v = *reinterpret_cast<const int32_t *>(base + static_cast<PField *>(sym)->Offset);
			break;
		}
		case PCD_AssignAmmoCapacity:
		{
			const int32_t amount = Pop();
			const int32_t name = Pop();
			AActor *a = script->Activator();
			PClassInfo *cls = a != nullptr ? AmmoClass(str(name)) : nullptr;
			if (cls == nullptr) break;
			AActor *item = ExactItem(a, cls);
			const bool given = item == nullptr;
			if (given) item = a->GiveInventoryType(cls);
			if (item == nullptr) break;
			if (int32_t *max = ActorIntField(item, "MaxAmount")) *max = amount;
			// An item created only to hold the new capacity must not bring ammunition with it, so
			// its amount is set to 0. An item the actor already had keeps its amount.
			if (given)
				if (int32_t *count = ActorIntField(item, "Amount")) *count = 0;
			break;
		}

		// ---- changing actors ----
		case PCD_AssignThingSpecial:
		{
			int32_t v[7];
			for (int i = 6; i >= 0; i--)
				v[i] = Pop();
			// For a named-script special the first argument is a string number. It becomes the
			// negated name index, the form in which named scripts are numbered, and the special's
			// own number becomes the ordinary one from the table.
			if (const int named = NamedScriptSpecial(v[1]))
			{
				v[1] = named;
				v[2] = -NameIndex(str(v[2]), true);
			}
			auto assign = [&](AActor *a)
			{
				a->special = v[1];
				for (int i = 0; i < 5; i++)
					a->args[i] = v[2 + i];
			};
			if (v[0] != 0)
			{
				FActorTidIterator it(level, v[0]);
				for (AActor *a; (a = it.Next()) != nullptr;)
					assign(a);
			}
			else if (AActor *a = script->Activator())
				assign(a);
			break;
		}
		case PCD_SetActorStateByTid:
		{
			const bool exact = Pop() != 0;
			const char *label = str(Pop());
			int32_t &v = Top();
			const int32_t tid = v;
			int count = 0;
			auto set = [&](AActor *a)
			{
				FState *state = label != nullptr ? a->GetClass()->FindStateByString(label, exact) : nullptr;
				// An actor whose class lacks the state is left alone and not counted, so the
				// answer is the number of actors that changed. The lookup is done per actor
				// because actors with one tid may be of different classes.
				if (state == nullptr) return;
				a->SetState(state);
				count++;
			};
			if (tid != 0)
			{
				FActorTidIterator it(level, tid);
				for (AActor *a; (a = it.Next()) != nullptr;)
					set(a);
			}
			else if (AActor *a = script->Activator())
				set(a);
			v = count;
			break;
		}
		case PCD_ChangeMugShotState:
		{
			const char *text = str(Pop());
			AActor *a = script->Activator();
			if (text != nullptr && (!multiplayer || (a != nullptr && a->CheckLocalView())))
				StatusBarService->SetMugShotState(text, false, false);
			break;
		}

		// ---- inventory ----
		case PCD_ClearActivatorInventory:
			exec("ClearInventory", script->Activator(), 0, 0, false);
			break;
		case PCD_GiveActivatorInventory:
		case PCD_TakeActivatorInventory:
		case PCD_GiveActivatorInventoryImm:
		case PCD_TakeActivatorInventoryImm:
		{
			int32_t name, amount;
			if (op == PCD_GiveActivatorInventory || op == PCD_TakeActivatorInventory)
			{
				amount = Pop();
				name = Pop();
			}
			else
			{
				name = immString();
				amount = Word();
			}
			const bool give = op == PCD_GiveActivatorInventory || op == PCD_GiveActivatorInventoryImm;
			exec(give ? "GiveInventory" : "TakeInventory", script->Activator(), NameIndex(str(name), true),
			     amount, true);
			break;
		}
		case PCD_CheckActivatorInventory:
			Top() = CheckInventoryForScript(script->Activator(), str(Top()), false);
			break;
		case PCD_CheckActivatorInventoryImm:
			Push(CheckInventoryForScript(script->Activator(), str(immString()), false));
			break;
		case PCD_ClearInventoryByTid:
		{
			const int32_t tid = Pop();
			// A tid of 0 is handed on as no actor at all, not as the activator, unlike
			// PCD_SetActorStateByTid; the p-codes for the activator are separate ones. Giving,
			// taking and using by tid treat 0 the same way.
			if (tid == 0)
				exec("ClearInventory", nullptr, 0, 0, false);
			else
			{
				FActorTidIterator it(level, tid);
				for (AActor *a; (a = it.Next()) != nullptr;)
					exec("ClearInventory", a, 0, 0, false);
			}
			break;
		}
		case PCD_GiveInventoryByTid:
		case PCD_TakeInventoryByTid:
		{
			const int32_t amount = Pop();
			const int32_t name = NameIndex(str(Pop()), true);
			const int32_t tid = Pop();
			const char *function = op == PCD_GiveInventoryByTid ? "GiveInventory" : "TakeInventory";
			if (tid == 0)
				exec(function, nullptr, name, amount, true);
			else
			{
				FActorTidIterator it(level, tid);
				for (AActor *a; (a = it.Next()) != nullptr;)
					exec(function, a, name, amount, true);
			}
			break;
		}
		case PCD_CheckInventoryByTid:
		{
			const char *name = str(Pop());
			int32_t &v = Top();
			v = CheckInventoryForScript(FindFirstActorByTid(level, v), name, false);
			break;
		}
		case PCD_UseActivatorInventory:
			Top() = UseInventoryByName(level, script->Activator(), str(Top()));
			break;
		case PCD_UseInventoryByTid:
		{
			const char *name = str(Pop());
			int32_t &v = Top();
			const int32_t tid = v;
			if (tid == 0)
				v = UseInventoryByName(level, nullptr, name);
			else
			{
				int32_t sum = 0;
				FActorTidIterator it(level, tid);
				for (AActor *a; (a = it.Next()) != nullptr;)
					sum += UseInventoryByName(level, a, name);
				// The answers of all actors with the tid are added up, so two actors that each
				// answer 1 give 2.
				v = sum;
			}
			break;
		}
		case PCD_SetActivatorWeapon:
		{
			int32_t &v = Top();
			PClassInfo *cls = script->ActorClassFromString(v);
			v = ScriptUtil::Exec(FName("SetWeapon"), ScriptUtil::Object, script->Activator(),
			                     ScriptUtil::ClassPointer, cls, ScriptUtil::End);
			break;
		}
		case PCD_ChangeMarineWeapon:
		{
			const int32_t weapon = Pop();
			const int32_t tid = Pop();
			ScriptUtil::Exec(FName("SetMarineWeapon"), ScriptUtil::Pointer, level, ScriptUtil::Object,
			                 script->Activator(), ScriptUtil::Int, tid, ScriptUtil::Int, weapon,
			                 ScriptUtil::End);
			break;
		}
		case PCD_ChangeMarineSprite:
		{
			PClassInfo *cls = script->ActorClassFromString(Pop());
			const int32_t tid = Pop();
			ScriptUtil::Exec(FName("SetMarineSprite"), ScriptUtil::Pointer, level, ScriptUtil::Object,
			                 script->Activator(), ScriptUtil::Int, tid, ScriptUtil::ClassPointer, cls,
			                 ScriptUtil::End);
			break;
		}

		// ---- lines, sectors and the level ----
		case PCD_SetFloorFlat:
		case PCD_SetCeilingFlat:
		{
			const int32_t tex = Pop(), tag = Pop();
			script->SetTaggedPlaneTexture(tag, tex, op == PCD_SetFloorFlat ? 0 : 1);
			break;
		}
		case PCD_SetFloorFlatImm:
		case PCD_SetCeilingFlatImm:
		{
			const int32_t tag = Word();
			script->SetTaggedPlaneTexture(tag, immString(), op == PCD_SetFloorFlatImm ? 0 : 1);
			break;
		}
		case PCD_AssignLineTexture:
		{
			const int32_t tex = Pop(), part = Pop(), side = Pop(), id = Pop();
			script->SetLinePartTexture(id, side, part, tex);
			break;
		}
		case PCD_AssignLineBlocking:
		{
			const int32_t mode = Pop();
			const int32_t id = Pop();
			FLineIdIterator it(level->tags, id);
			for (int l; (l = it.Next()) >= 0;)
			{
				uint32_t &flags = level->lines[l].flags;
				// All four blocking bits are cleared first so that nothing of the previous mode
				// stays, while the line's other flags are kept. Mode 2 turns 0x20001 into 0x8001.
				// Mode 0 leaves all four clear, and numbers without a case of their own set only
				// 0x1.
				flags &= ~(0x1u | 0x4000u | 0x8000u | 0x20000u);
				switch (mode)
				{
				case 0:
					break;
				case 2:
					flags |= 0x1 | 0x8000;
					break;
				case 3:
					flags |= 0x1 | 0x20000;
					break;
				case 4:
					flags |= 0x4000;
					break;
				default:
					flags |= 0x1;
					break;
				}
			}
			break;
		}
		case PCD_AssignLineMonsterBlocking:
		{
			const bool on = Pop() != 0;
			const int32_t id = Pop();
			FLineIdIterator it(level->tags, id);
			for (int l; (l = it.Next()) >= 0;)
			{
				if (on)
					level->lines[l].flags |= 0x2;
				else
					level->lines[l].flags &= ~0x2u;
			}
			break;
		}
		case PCD_AssignLineSpecial:
		{
			int32_t v[7];
			for (int i = 6; i >= 0; i--)
				v[i] = Pop();
			if (const int named = NamedScriptSpecial(v[1]))
			{
				v[1] = named;
				v[2] = -NameIndex(str(v[2]), true);
			}
			FLineIdIterator it(level->tags, v[0]);
			for (int l; (l = it.Next()) >= 0;)
			{
				Line &line = level->lines[l];
				line.special = v[1];
				for (int i = 0; i < 5; i++)
					line.args[i] = v[2 + i];
				DebugPrintf(4, "Set special on line %d (id %d) to %d(%d,%d,%d,%d,%d)\n", line.Index(), v[0],
				            v[1], v[2], v[3], v[4], v[5], v[6]);
			}
			break;
		}
		case PCD_PushLineRowOffset:
		{
			Line *line = script->activationline;
			Side *side = line != nullptr ? line->sidedef[0] : nullptr;
			Push(side != nullptr ? ClampToInt(side->textures[1].yOffset) : 0);
			break;
		}
		case PCD_PushSectorFloorHeight:
		case PCD_PushSectorCeilingHeight:
		{
			// The point is in whole map units, while the answer is 16.16: a floor at height 128
			// answers 8388608. With a tag the first such sector is used and the point matters only
			// for a sloped plane; with tag 0 the point also picks the sector.
			const int32_t y = Pop(), x = Pop();
			int32_t &v = Top();
			Sector *sector = nullptr;
			if (v != 0)
				sector = FirstTaggedSector(level, v);
			else if (Subsector *ss = level->FindSubsectorAt(x, y))
				sector = ss->sector;
			if (sector == nullptr)
				v = 0;
			else
			{
				const Secplane &plane =
				    op == PCD_PushSectorFloorHeight ? sector->floorplane : sector->ceilingplane;
				v = ToFixed(plane.ZatPoint(double(x), double(y)));
			}
			break;
		}
		case PCD_PushSectorLightLevel:
		{
			int32_t &v = Top();
			Sector *sector = FirstTaggedSector(level, v);
			v = sector != nullptr ? sector->lightlevel : 0;
			break;
		}

		// ---- game and players ----
		case PCD_PushGameMode:
			// The order decides when several apply: the title level wins over deathmatch, and
			// deathmatch over plain multiplayer.
			Push(gamestate == GameState_TitleLevel ? 3
			     : GameRuleInt("deathmatch") != 0  ? 2
			     : multiplayer                     ? 1
			                                       : 0);
			break;
		case PCD_PushSkill:
			Push(G_SkillPropertyInt(7));
			break;
		case PCD_PushScreenWidth:
			Push(Drawer2DService->ScreenWidth());
			break;
		case PCD_PushScreenHeight:
			Push(Drawer2DService->ScreenHeight());
			break;
		case PCD_ReadCVar:
		{
			int32_t &v = Top();
			const char *name = str(v);
			FBaseCVar *cvar = name != nullptr ? GetCVar(PlayerNumberOf(script->Activator()), name) : nullptr;
			v = CVarValueForScript(cvar, false);
			break;
		}
		case PCD_PushPlayerInGame:
			Top() = ValidPlayer(Top()) ? 1 : 0;
			break;
		case PCD_PushPlayerIsBot:
		{
			int32_t &v = Top();
			v = ValidPlayer(v) && players[v].Bot != nullptr && !players[v].Bot->IsDestroyed() ? 1 : 0;
			break;
		}
		case PCD_PushPlayerClass:
		{
			int32_t &v = Top();
			v = ValidPlayer(v) ? int32_t(players[v].CurrentPlayerClass) : -1;
			break;
		}
		case PCD_PushPlayerCameraTid:
		{
			int32_t &v = Top();
			AActor *camera = ValidPlayer(v) ? AActor::Checked(players[v].camera) : nullptr;
			// -1 covers three cases alike: no such player in the game, no camera, and a camera
			// that is itself a player's actor. A camera without a tid answers 0.
			v = camera != nullptr && camera->player == nullptr ? camera->tid : -1;
			break;
		}
		case PCD_PushPlayerInfo:
		{
			const int32_t key = Pop();
			int32_t &v = Top();
			const int32_t n = v;
			if (!ValidPlayer(n))
			{
				v = -1;
				break;
			}
			switch (key)
			{
			case 0:
				v = GetPlayerTeam(n);
				break;
			case 1:
				// Degrees as a 32-bit binary angle, cut off rather than rounded: 35 degrees gives
				// 417566264. GetPlayerAutoaim never answers more than 35, so the value stays
				// positive as a signed number.
				v = int32_t(uint32_t(GetPlayerAutoaim(n) * (4294967296.0 / 360.0)));
				break;
			case 2:
				v = UserIntSetting(n, "color");
				break;
			case 3:
				v = UserIntSetting(n, "gender");
				break;
			case 4:
				v = UserIntSetting(n, "neverswitchonpickup");
				break;
			case 5:
				v = UserIntSetting(n, "movebob", true);
				break;
			case 6:
				v = UserIntSetting(n, "stillbob", true);
				break;
			case 7:
				v = UserIntSetting(n, "playerclass");
				break;
			case 8:
				v = int32_t(players[n].FOV);
				break;
			case 9:
				v = int32_t(players[n].DesiredFOV);
				break;
			case 10:
				v = UserIntSetting(n, "fviewbob");
				break;
			default:
				v = 0;
				break;
			}
			break;
		}

		// ---- sound and music ----
		case PCD_PlaySectorSound:
		case PCD_PlayAmbientSound:
		case PCD_PlayActivatorSound:
		case PCD_PlayLocalAmbientSound:
		{
			// Scripts give the volume as 0 to 127, so 127 is full volume. Both values are popped
			// before the name is tested, which keeps the stack right when there is no such string.
			const double volume = Pop() / 127.0;
			const char *name = str(Pop());
			if (name == nullptr) break;
			AActor *a = script->Activator();
			if (op == PCD_PlaySectorSound)
			{
				Line *line = script->activationline;
				if (line != nullptr && line->frontsector != nullptr)
					S_StartSectorSound(line->frontsector, 0, 0, S_FindSound(name), volume, 1.0);
				else
					S_StartUnattachedSound(name, 0, 0, volume, 1.0);
			}
			else if (op == PCD_PlayActivatorSound && a != nullptr)
				S_StartActorSound(a, 0, 0, S_FindSound(name), volume, 1.0, 0.0, 0.0);
			else if (op != PCD_PlayLocalAmbientSound || (a != nullptr && a->CheckLocalView()))
				S_StartUnattachedSound(name, 0, 0, volume, 0.0);
			break;
		}
		case PCD_PlayThingSounds:
		{
			const double volume = Pop() / 127.0;
			const char *name = str(Pop());
			const int32_t tid = Pop();
			if (name == nullptr || tid == 0) break;
			const int id = S_FindSound(name);
			FActorTidIterator it(level, tid);
			for (AActor *a; (a = it.Next()) != nullptr;)
				S_StartActorSound(a, 0, 0, id, volume, 1.0, 0.0, 0.0);
			break;
		}
		case PCD_PlaySongShortForm:
		case PCD_PlaySong:
		case PCD_PlaySongImm:
		case PCD_PlayLocalSong:
		case PCD_PlayLocalSongImm:
		{
			int32_t name, order;
			if (op == PCD_PlaySongImm || op == PCD_PlayLocalSongImm)
			{
				name = immString();
				order = Word();
				// The third operand has no use here but must be read, or its bytes would be run as
				// the next p-code. The stack form drops its counterpart in the same way, and the
				// short form has none.
				Word();
			}
			else
			{
				if (op != PCD_PlaySongShortForm) Pop();
				order = Pop();
				name = Pop();
			}
			const char *text = str(name);
			if (text == nullptr) break;
			if (op == PCD_PlayLocalSong || op == PCD_PlayLocalSongImm)
			{
				AActor *a = script->Activator();
				if (a == nullptr || a != players[consoleplayer].mo) break;
			}
			S_ChangeMusic(text, order, true, false);
			break;
		}

		// ---- text ----
		case PCD_AppendLocalized:
		{
			const char *s = str(Pop());
			if (s == nullptr) break;
			const char *localized = GStringTable.GetString(s);
			// A label the string table does not know is printed as it stands, so the text is not
			// lost.
			Append(localized != nullptr ? localized : s);
			break;
		}
		case PCD_AppendName:
			AppendName(Pop());
			break;
		case PCD_AppendKeyBinding:
		{
			const char *command = str(Pop());
			if (command == nullptr) break;
			int first = 0, second = 0;
			const int count = Bindings.GetKeysForCommand(command, &first, &second);
			if (count >= 2)
				Append(FString::MakeFormatted("%s or %s", KeyDisplayName(first), KeyDisplayName(second))
				           .GetText());
			else if (count == 1)
				Append(KeyDisplayName(first));
			else
				Append(FString::MakeFormatted("??? (%s)", command).GetText());
			break;
		}
		case PCD_AppendMapChars:
		case PCD_AppendWorldChars:
		case PCD_AppendGlobalChars:
		case PCD_AppendLocalChars:
		case PCD_AppendMapCharRange:
		case PCD_AppendWorldCharRange:
		case PCD_AppendGlobalCharRange:
		case PCD_AppendLocalCharRange:
			AppendArrayChars(op);
			break;
		case PCD_CopyStringToMapArray:
		case PCD_CopyStringToWorldArray:
		case PCD_CopyStringToGlobalArray:
		case PCD_CopyStringToLocalArray:
			CopyStringToArray(op);
			break;

		// ---- HUD messages ----
		case PCD_BeginHudMessage:
			hudMarker = -1;
			break;
		case PCD_MarkHudOptions:
			hudMarker = stack.Count;
			break;
		case PCD_ShowHudMessage:
		case PCD_ShowHudMessageBold:
			ShowHudMessage(op == PCD_ShowHudMessageBold);
			break;
		case PCD_SetHudFont:
			script->SelectHudFont(Pop());
			break;
		case PCD_SetHudFontImm:
			script->SelectHudFont(immString());
			break;
		case PCD_AssignHudSize:
		{
			const int32_t statusbar = Pop(), h = Pop(), w = Pop();
			const int32_t aw = w < 0 ? int32_t(0u - uint32_t(w)) : w,
			              ah = h < 0 ? int32_t(0u - uint32_t(h)) : h;
			script->hudwidth = aw;
			// One number carries two facts: the size is the magnitude, and a negative height
			// records that the status bar flag was set. That is why the sign of the script's own
			// value is removed first: a height of 200 with the flag is stored as -200. The
			// unsigned negation avoids overflow for INT32_MIN.
			script->hudheight = statusbar != 0 ? int32_t(0u - uint32_t(ah)) : ah;
			break;
		}

		// ---- console commands ----
		case PCD_RejectConsoleCommandImm:
		case PCD_RejectConsoleCommand:
			// The command is refused, but its three operands are still consumed, from the code or
			// from the stack, so that the script can go on after it.
			if (op == PCD_RejectConsoleCommandImm)
				for (int i = 0; i < 3; i++)
					Word();
			else
				for (int i = 0; i < 3; i++)
					Pop();
			Printf("\034GTarvex doesn't support execution of console commands from scripts\n");
			break;
		default:
			return ExecuteWorld(op);
		}
		return true;
	}

	bool FACSCall::ExecuteWorld(int op)
	{
		FLevelLocals *level = script->level;
		auto str = [&](int32_t n) { return module->Set->LookupString(uint32_t(n)); };
		// Every actor with the tid, or the activator alone for tid 0, collected first: morphing
		// replaces the actors it walks.
		auto actorsOf = [&](int32_t tid)
		{
			std::vector<AActor *> actors;
			if (tid == 0)
			{
				if (AActor *a = script->Activator()) actors.push_back(a);
				return actors;
			}
			FActorTidIterator it(level, tid);
			for (AActor *a; (a = it.Next()) != nullptr;)
				actors.push_back(a);
			return actors;
		};
		switch (op)
		{
		// ---- sound sequences ----
		case PCD_StartSoundSequence:
		{
			const char *name = str(Pop());
			Line *line = script->activationline;
			if (name != nullptr && line != nullptr && line->frontsector != nullptr)
				S_StartSectorSequenceByName(line->frontsector, 3, name, 0);
			break;
		}

		// ---- projectiles, moves and damage ----
		case PCD_LaunchProjectileByType:
		case PCD_LaunchProjectileByName:
		{
			const int32_t newtid = Pop(), gravity = Pop(), vspeed = Pop(), speed = Pop(), angle = Pop(),
			              type = Pop(), tid = Pop();
			const bool byName = op == PCD_LaunchProjectileByName;
			const char *name = byName ? str(type) : nullptr;
			if (byName && name == nullptr) break;
			// The angle is in 256ths of a turn, and 1.40625 is 360/256, so 64 becomes 90 degrees.
			// The speeds are in eighths: 80 means 10.
			P_ThingProjectile(level, tid, script->Activator(), byName ? 0 : type, name, 0, angle * 1.40625,
			                  speed / 8.0, vspeed / 8.0, nullptr, gravity, newtid, false);
			break;
		}
		case PCD_MoveActorTo:
		{
			const bool fog = Pop() != 0;
			const int32_t z = Pop(), y = Pop(), x = Pop();
			int32_t &tid = Top();
			AActor *a = ACS_SelectActor(script, tid);
			tid = a != nullptr && MoveActorToSpot(a, DVector3(x / 65536.0, y / 65536.0, z / 65536.0), fog)
			          ? 1
			          : 0;
			break;
		}
		case PCD_DamageThingsByTid:
		{
			const char *type = str(Pop());
			const int32_t amount = Pop();
			int32_t &tid = Top();
			tid = P_DamageThingsByTid(level, tid, script->Activator(), amount,
			                          type != nullptr ? FName(type) : FName(NAME_None));
			break;
		}
		case PCD_DamageSectorActors:
		{
			const int32_t flags = Pop();
			const char *protection = str(Pop());
			const char *type = str(Pop());
			const int32_t amount = Pop(), tag = Pop();
			SectorDamage(level, tag, amount, type != nullptr ? FName(type) : FName(NAME_None),
			             protection != nullptr ? ACS_ActorClassByName(protection, false) : nullptr,
			             flags & 255);
			break;
		}

		// ---- morphing ----
		case PCD_MorphActors:
		{
			const char *unmorphflash = str(Pop());
			const char *morphflash = str(Pop());
			const int32_t style = Pop(), duration = Pop();
			const char *monsterclass = str(Pop());
			const char *playerclass = str(Pop());
			int32_t &tid = Top();
			auto cls = [](const char *text)
			{ return text != nullptr ? ACS_ActorClassByName(text, false) : nullptr; };
			PClassInfo *pc = cls(playerclass), *mc = cls(monsterclass), *mf = cls(morphflash),
			           *uf = cls(unmorphflash);
			int count = 0;
			AActor *activator = script->Activator();
			for (AActor *a : actorsOf(tid))
				if (!a->IsDestroyed() && CallMorph(activator, a, pc, mc, duration, style, mf, uf)) count++;
			tid = count;
			break;
		}
		case PCD_UnmorphActors:
		{
			const bool force = Pop() != 0;
			int32_t &tid = Top();
			int count = 0;
			AActor *activator = script->Activator();
			for (AActor *a : actorsOf(tid))
				if (!a->IsDestroyed() && CallUnmorph(activator, a, 0, force)) count++;
			tid = count;
			break;
		}

		// ---- textures, sky and level changes ----
		case PCD_ReplaceLevelTextures:
		{
			const int32_t flags = Pop();
			const char *to = str(Pop());
			const char *from = str(Pop());
			level->ReplaceTextures(from, to, flags);
			break;
		}
		case PCD_ReplaceSkyTextures:
		{
			const char *sky2 = str(Pop());
			const char *sky1 = str(Pop());
			// A string with no text is an empty name: that sky stays.
			if (sky1 != nullptr && *sky1 != 0)
				level->skytexture1 = FTexHandle(TexMan.GetTextureID(sky1, ETextureUse::Wall, 6));
			if (sky2 != nullptr && *sky2 != 0)
				level->skytexture2 = FTexHandle(TexMan.GetTextureID(sky2, ETextureUse::Wall, 6));
			R_InitSkyMap(level);
			break;
		}
		case PCD_TestActorCeilingTexture:
		case PCD_TestActorFloorTexture:
		{
			const int32_t tex = Pop();
			int32_t &tid = Top();
			tid = script->ActorPlaneTextureIs(tid, script->Activator(), tex, op == PCD_TestActorFloorTexture);
			break;
		}
		case PCD_ChangeLevelTo:
		{
			const int32_t skill = Pop(), flags = Pop(), position = Pop();
			const char *map = str(Pop());
			LevelFlowService->ChangeLevel(level, map, position, flags, skill);
			break;
		}
		case PCD_SetCameraTexture:
		{
			const int32_t fov = Pop();
			const char *texture = str(Pop());
			AActor *camera = ACS_SelectActor(script, Pop());
			if (camera == nullptr || texture == nullptr) break;
			if (const int id = TexMan.CheckForTexture(texture, ETextureUse::Wall, 2); id >= 0)
				LevelCameraTextures(level).Add(camera, id, double(fov));
			else
				Printf("SetCameraToTexture: %s is not a texture\n", texture);
			break;
		}

		// ---- player input ----
		case PCD_PushPlayerInput:
		{
			const int32_t key = Pop();
			int32_t &n = Top();
			n = GetPlayerInputForScript(script, n, key);
			break;
		}

		// ---- translations ----
		case PCD_BeginTranslation:
		{
			const int32_t n = Pop();
			if (n < 1 || n > 65535) break;
			translation = std::make_unique<FColorRemap>();
			translation->MakeIdentity();
			// Scripts number their translations from 1 and the table from 0. The number is kept
			// until PCD_CommitTranslation, which is the first moment the table changes.
			translationIndex = n - 1;
			break;
		}
		case PCD_TranslationIndexRange:
		{
			int32_t v[4];
			for (int i = 3; i >= 0; i--)
				v[i] = Pop();
			// The values are popped before this test, here and in the other range p-codes, so a
			// range given without an open translation does nothing but leaves the stack right.
			if (translation) translation->AddIndexRange(v[0], v[1], v[2], v[3]);
			break;
		}
		case PCD_TranslationColorRange:
		case PCD_TranslationDesaturateRange:
		{
			int32_t v[8];
			for (int i = 7; i >= 0; i--)
				v[i] = Pop();
			if (!translation) break;
			if (op == PCD_TranslationColorRange)
				translation->AddColorRange(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
			else
				translation->AddDesaturation(v[0], v[1], v[2] / 65536.0, v[3] / 65536.0, v[4] / 65536.0,
				                             v[5] / 65536.0, v[6] / 65536.0, v[7] / 65536.0);
			break;
		}
		case PCD_TranslationColorizeRange:
		{
			int32_t v[5];
			for (int i = 4; i >= 0; i--)
				v[i] = Pop();
			if (translation) translation->AddColorization(v[0], v[1], v[2], v[3], v[4]);
			break;
		}
		case PCD_TranslationTintRange:
		{
			int32_t v[6];
			for (int i = 5; i >= 0; i--)
				v[i] = Pop();
			if (translation) translation->AddTint(v[0], v[1], v[3], v[4], v[5], v[2]);
			break;
		}
		case PCD_CommitTranslation:
			if (translation)
			{
				translation->Inactive = translation->IsIdentity();
				Translations.UpdateTranslation(TRANSLATION(TRANSLATION_LevelScripted, translationIndex),
				                               translation.get());
				// Closes the translation, so ranges or a second commit that follow without a new
				// BeginTranslation have no effect.
				translation.reset();
			}
			break;
		default:
			return false;
		}
		return true;
	}

	// The run loop. The p-codes most loops are made of run here on copies of the registers kept
	// in locals; every other p-code, and any of these whose operands, stack or jump target would
	// fail a check, is run again from its start by Execute with the registers written back, so
	// faults are reported in one place. True once the script has stopped running; false after
	// a p-code that left for a module of the other code form (its count not yet taken).
	template <bool Compact> bool FACSCall::RunLoop()
	{
		// Holds the address of the code for each p-code, using the labels-as-values extension of
		// GCC and Clang. A label belongs to one function, and each of the two template forms is
		// its own function with its own table, filled on its first use.
		static const void *table[PCD_Count];
		static bool filled = false;
		if (!filled)
		{
			// Everything starts as the checked path, so a p-code without a label below simply runs
			// through Execute. Adding a fast p-code means adding its line here and its label.
			for (const void *&entry : table)
				entry = &&slow;
			table[PCD_NoOp] = &&op_noop;
			table[PCD_PushWord] = &&op_pushword;
			table[PCD_PushOneByte] = &&op_pushbyte;
			table[PCD_Add] = &&op_add;
			table[PCD_Subtract] = &&op_sub;
			table[PCD_Multiply] = &&op_mul;
			table[PCD_IsEqual] = &&op_eq;
			table[PCD_IsNotEqual] = &&op_ne;
			table[PCD_IsLess] = &&op_lt;
			table[PCD_IsGreater] = &&op_gt;
			table[PCD_IsLessOrEqual] = &&op_le;
			table[PCD_IsGreaterOrEqual] = &&op_ge;
			table[PCD_LogicalAnd] = &&op_land;
			table[PCD_LogicalOr] = &&op_lor;
			table[PCD_BitAnd] = &&op_band;
			table[PCD_BitOr] = &&op_bor;
			table[PCD_BitXor] = &&op_bxor;
			table[PCD_LogicalNot] = &&op_lnot;
			table[PCD_Negate] = &&op_neg;
			table[PCD_BitNot] = &&op_bnot;
			table[PCD_LoadLocal] = &&op_loadlocal;
			table[PCD_StoreLocal] = &&op_storelocal;
			table[PCD_AddToLocal] = &&op_addtolocal;
			table[PCD_IncrementLocal] = &&op_inclocal;
			table[PCD_DecrementLocal] = &&op_declocal;
			table[PCD_LoadMapVar] = &&op_loadmapvar;
			table[PCD_StoreMapVar] = &&op_storemapvar;
			table[PCD_Jump] = &&op_jump;
			table[PCD_JumpIfTrue] = &&op_jumpiftrue;
			table[PCD_JumpIfFalse] = &&op_jumpiffalse;
			table[PCD_PopValue] = &&op_pop;
			table[PCD_Duplicate] = &&op_dup;
			table[PCD_SwapTop] = &&op_swap;
			filled = true;
		}

		const uint8_t *code = data;
		// From here until the registers are written back at `slow` or `runaway`, these copies are
		// the truth and the members are stale. `start` keeps the beginning of the current p-code,
		// so it can be run again after operands were read.
		uint32_t end = size, p = pc, start = pc, n = counter;
		// sp is the next free slot.
		int32_t *const base = stack.Values, *const full = stack.Values + FACSValueStack::Slots;
		int32_t *sp = base + stack.Count;
		int32_t *loc = locals;
		uint32_t nloc = localCount;
		const uint32_t limit = uint32_t(ACS_RunawayLimit) + 1;
		// The bytes a fetch makes sure of: the longest p-code number with the longest operand of
		// the p-codes run here. Nearer the end every p-code takes the checked path.
		constexpr uint64_t Reach = Compact ? 6 : 8;
		uint32_t op = 0;
		int32_t a = 0, b = 0;

		auto word = [&](uint32_t at)
		{
			// Copied rather than read through a cast pointer, since code positions need not be
			// aligned. The value comes in the host's byte order, which equals what Word builds on
			// a little-endian machine.
			uint32_t v;
			memcpy(&v, code + at, 4);
			return v;
		};

// The one length check here covers the number and the operand together, so the code at the labels
// reads its operand unchecked. A p-code with a longer operand than Reach allows for must not get a
// label.
#define ACS_FETCH()                                                                                          \
	do                                                                                                       \
	{                                                                                                        \
		start = p;                                                                                           \
		if (uint64_t(p) + Reach > end) goto slow;                                                            \
		if constexpr (Compact)                                                                               \
		{                                                                                                    \
			op = code[p];                                                                                    \
			if (op < 240)                                                                                    \
				p += 1;                                                                                      \
			else                                                                                             \
			{                                                                                                \
				op = 240 + (op - 240) * 256 + code[p + 1];                                                   \
				p += 2;                                                                                      \
			}                                                                                                \
		}                                                                                                    \
		else                                                                                                 \
		{                                                                                                    \
			op = word(p);                                                                                    \
			p += 4;                                                                                          \
		}                                                                                                    \
		if (op >= uint32_t(PCD_Count)) goto slow;                                                            \
		goto *table[op];                                                                                     \
	} while (0)
// Ends every fast p-code: it counts the next one and fetches it. The limit is one above
// ACS_RunawayLimit because counting starts at 1, so exactly that many p-codes run before the
// script is stopped.
#define ACS_NEXT()                                                                                           \
	do                                                                                                       \
	{                                                                                                        \
		if (++n == limit) goto runaway;                                                                      \
		ACS_FETCH();                                                                                         \
	} while (0)
// A selector operand: a byte in the compact form, else a word.
#define ACS_SELECTOR(var)                                                                                    \
	do                                                                                                       \
	{                                                                                                        \
		if constexpr (Compact)                                                                               \
			var = code[p++];                                                                                 \
		else                                                                                                 \
		{                                                                                                    \
			var = word(p);                                                                                   \
			p += 4;                                                                                          \
		}                                                                                                    \
	} while (0)
// `b` is the right operand, from the top, and `a` the left one below it, whose slot takes the
// answer. The stack is tested before the pointer moves, because the checked path must find both
// operands still there.
#define ACS_BINARY(expr)                                                                                     \
	do                                                                                                       \
	{                                                                                                        \
		if (sp - base < 2) goto slow;                                                                        \
		b = *--sp;                                                                                           \
		a = sp[-1];                                                                                          \
		sp[-1] = (expr);                                                                                     \
		ACS_NEXT();                                                                                          \
	} while (0)

		// The first p-code is fetched without counting: the counter starts at 1, and after a
		// change of code form Run has counted already.
		ACS_FETCH();

	op_noop:
		ACS_NEXT();
	op_pushword:
		// The rule for all the labels below: jump to `slow` only before changing the stack, a
		// variable or a register other than `p`. Execute runs the whole p-code again, so a change
		// already made would happen twice. Moving `p` is harmless, since `slow` goes back to
		// `start`.
		if (sp == full) goto slow;
		*sp++ = int32_t(word(p));
		p += 4;
		ACS_NEXT();
	op_pushbyte:
		if (sp == full) goto slow;
		*sp++ = code[p++];
		ACS_NEXT();
	op_add:
		ACS_BINARY(int32_t(uint32_t(a) + uint32_t(b)));
	op_sub:
		ACS_BINARY(int32_t(uint32_t(a) - uint32_t(b)));
	op_mul:
		ACS_BINARY(int32_t(uint32_t(a) * uint32_t(b)));
	op_eq:
		ACS_BINARY(a == b);
	op_ne:
		ACS_BINARY(a != b);
	op_lt:
		ACS_BINARY(a < b);
	op_gt:
		ACS_BINARY(a > b);
	op_le:
		ACS_BINARY(a <= b);
	op_ge:
		ACS_BINARY(a >= b);
	op_land:
		ACS_BINARY(a != 0 && b != 0);
	op_lor:
		ACS_BINARY(a != 0 || b != 0);
	op_band:
		ACS_BINARY(a & b);
	op_bor:
		ACS_BINARY(a | b);
	op_bxor:
		ACS_BINARY(a ^ b);
	op_lnot:
		if (sp == base) goto slow;
		sp[-1] = sp[-1] == 0;
		ACS_NEXT();
	op_neg:
		if (sp == base) goto slow;
		sp[-1] = int32_t(0u - uint32_t(sp[-1]));
		ACS_NEXT();
	op_bnot:
		if (sp == base) goto slow;
		sp[-1] = ~sp[-1];
		ACS_NEXT();
	op_loadlocal:
	{
		uint32_t i;
		ACS_SELECTOR(i);
		if (i >= nloc || sp == full) goto slow;
		*sp++ = loc[i];
		ACS_NEXT();
	}
	op_storelocal:
	{
		uint32_t i;
		ACS_SELECTOR(i);
		if (i >= nloc || sp == base) goto slow;
		loc[i] = *--sp;
		ACS_NEXT();
	}
	op_addtolocal:
	{
		uint32_t i;
		ACS_SELECTOR(i);
		if (i >= nloc || sp == base) goto slow;
		loc[i] = int32_t(uint32_t(loc[i]) + uint32_t(*--sp));
		ACS_NEXT();
	}
	op_inclocal:
	{
		uint32_t i;
		ACS_SELECTOR(i);
		if (i >= nloc) goto slow;
		loc[i] = int32_t(uint32_t(loc[i]) + 1);
		ACS_NEXT();
	}
	op_declocal:
	{
		uint32_t i;
		ACS_SELECTOR(i);
		if (i >= nloc) goto slow;
		loc[i] = int32_t(uint32_t(loc[i]) - 1);
		ACS_NEXT();
	}
	op_loadmapvar:
	{
		uint32_t i;
		ACS_SELECTOR(i);
		if (i > 127 || sp == full) goto slow;
		*sp++ = *module->MapVarSlots[i];
		ACS_NEXT();
	}
	op_storemapvar:
	{
		uint32_t i;
		ACS_SELECTOR(i);
		if (i > 127 || sp == base) goto slow;
		*module->MapVarSlots[i] = *--sp;
		ACS_NEXT();
	}
	op_jump:
	{
		const uint32_t target = word(p);
		if (target >= end) goto slow;
		p = target;
		ACS_NEXT();
	}
	op_jumpiftrue:
	{
		if (sp == base) goto slow;
		const uint32_t target = word(p);
		if (sp[-1] != 0)
		{
			// The target is tested only when the jump is taken, as in Execute, so a bad target
			// behind a false condition is no fault. The condition is still on the stack at this
			// point, which lets the checked path pop it again.
			if (target >= end) goto slow;
			p = target;
		}
		else
			p += 4;
		sp--;
		ACS_NEXT();
	}
	op_jumpiffalse:
	{
		if (sp == base) goto slow;
		const uint32_t target = word(p);
		if (sp[-1] == 0)
		{
			if (target >= end) goto slow;
			p = target;
		}
		else
			p += 4;
		sp--;
		ACS_NEXT();
	}
	op_pop:
		if (sp == base) goto slow;
		sp--;
		ACS_NEXT();
	op_dup:
		if (sp == base || sp == full) goto slow;
		*sp = sp[-1];
		sp++;
		ACS_NEXT();
	op_swap:
		if (sp - base < 2) goto slow;
		std::swap(sp[-1], sp[-2]);
		ACS_NEXT();

	slow:
		// The p-code from its start, with every check, on the registers written back.
		pc = start;
		stack.Count = int(sp - base);
		counter = n;
		Execute(Opcode());
		// Any state but running ends the loop, whether the p-code waits, ends the script or
		// divided by zero. It is read after every p-code from Execute, since a built-in may have
		// changed it too.
		if (script->state != ACSState_Running) return true;
		// This form of the loop reads only one code layout. After a call or return into a module
		// of the other one, Run has to enter the other form; the member registers are already
		// right for it.
		if (compact != Compact) return false;
		// Everything is loaded again, because a call or return changes the module, the locals and
		// the stack together. `base` and `full` stay, as the value stack is the same for the whole
		// call.
		code = data;
		end = size;
		p = pc;
		sp = base + stack.Count;
		loc = locals;
		nloc = localCount;
		n = counter;
		ACS_NEXT();

	runaway:
		// Written back although the script ends, so that the counter Run adds to the script's
		// profile is the real one.
		pc = p;
		stack.Count = int(sp - base);
		counter = n;
		Printf("Runaway %s terminated\n", ScriptDisplayName(script->scriptnum).GetText());
		script->state = ACSState_PleaseRemove;
		return true;
#undef ACS_FETCH
#undef ACS_NEXT
#undef ACS_SELECTOR
#undef ACS_BINARY
	}

	int32_t FACSCall::Run()
	{
		FLevelLocals *level = script->level;
		DACSThinker *controller = script->Controller();
		switch (script->state)
		{
		case ACSState_Delayed:
			// Each call of Interpret takes one off, and the script runs in the same call in which
			// the count reaches 0. A wait of 1 therefore resumes at the very next call, and one of
			// 35 at the 35th.
			if (--script->statedata <= 0) script->state = ACSState_Running;
			break;
		case ACSState_TagWait:
		{
			FSectorTagIterator it(level->tags, script->statedata);
			for (int s; (s = it.Next()) >= 0;)
			{
				Sector &sector = level->sectors[s];
				// A mover that is destroyed counts as finished. Its pointer is cleared here, or
				// the sector would look busy and the script would keep waiting on it.
				if (sector.floordata != nullptr && sector.floordata->IsDestroyed())
					sector.floordata = nullptr;
				if (sector.ceilingdata != nullptr && sector.ceilingdata->IsDestroyed())
					sector.ceilingdata = nullptr;
				// One busy floor or ceiling among all tagged sectors is enough to go on waiting.
				// The state and the saved position are untouched, so the next call makes the same
				// test again.
				if (sector.floordata != nullptr || sector.ceilingdata != nullptr) return 1;
			}
			script->state = ACSState_Running;
			break;
		}
		case ACSState_PolyWait:
			if (!level->IsPolyobjBusy(script->statedata)) script->state = ACSState_Running;
			break;
		case ACSState_ScriptWaitPre:
			// Seeing the awaited script only moves on to the second wait; this script does not run
			// in this call.
			if (controller != nullptr && controller->RunningScripts.CheckKey(script->statedata) != nullptr)
				script->state = ACSState_ScriptWait;
			break;
		case ACSState_ScriptWait:
			if (controller != nullptr && controller->RunningScripts.CheckKey(script->statedata) != nullptr)
				return 1;
			script->state = ACSState_Running;
			// The counterpart of the move to the tail when the wait began.
			script->MoveToRunListHead();
			break;
		default:
			break;
		}

		entryModule = script->module;
		SetModule(entryModule);
		pc = script->pc;
		locals = script->localvars.data();
		localCount = uint32_t(script->localvars.size());
		// A script number outside the module's list, negative ones included, gets the empty list,
		// so local array reads answer 0 instead of using another script's layout.
		localArrays = unsigned(script->inmodulescriptnum) < module->Scripts.size()
		                  ? &module->Scripts[script->inmodulescriptnum].LocalArrays
		                  : &NoLocalArrays;
		if ((level->flags2 & LEVEL2_HEXENHACK) && module->Format == ACSFormat_Plain) argMask = 255;

		// Still waiting, suspended or marked for removal. Only the last needs work; for the others
		// script->pc must stay as it is, so Exit is not called.
		if (script->state != ACSState_Running)
		{
			if (script->state == ACSState_PleaseRemove) Exit();
			return result;
		}
		try
		{
			for (;;)
			{
				if (compact ? RunLoop<true>() : RunLoop<false>()) break;
				// A call or return went to a module of the other code form.
				if (++counter == uint32_t(ACS_RunawayLimit) + 1)
				{
					Printf("Runaway %s terminated\n", ScriptDisplayName(script->scriptnum).GetText());
					script->state = ACSState_PleaseRemove;
					break;
				}
			}
		}
		catch (const FACSCodeFault &fault)
		{
			Printf("%s\n", fault.Message.GetText());
			Terminate();
		}
		// A script that ends inside another module's function (a fault, a run-away, its end) is
		// settled in the module its run began in: the current one need not hold its entry, and a
		// fault that ends only the script must not end the game with the missing-entry error.
		if (script->state == ACSState_PleaseRemove || script->state == ACSState_DivideByZero ||
		    script->state == ACSState_ModulusByZero)
			SetModule(entryModule);
		// Books the p-codes of this run on the script's own entry. The count includes those run
		// inside functions, which Return also books on the functions themselves.
		if (unsigned(script->inmodulescriptnum) < module->Scripts.size())
			module->Scripts[script->inmodulescriptnum].Profile.AddRun(counter);
		else if (script->inmodulescriptnum >= 0)
			ThrowRecoverableError("Bad script definition encountered. Script %d is reported running but not "
			                      "present.\nThe most likely "
			                      "cause for this message is using 'delay' inside a function which is not "
			                      "supported.\nPlease check the "
			                      "ACS compiler used for compiling the script!",
			                      script->inmodulescriptnum);
		Exit();
		return result;
	}

	void FACSCall::Exit()
	{
		// Comes first because it turns both division states into the removal state, which the next
		// block then acts on.
		if (script->state == ACSState_DivideByZero || script->state == ACSState_ModulusByZero)
		{
			Printf(script->state == ACSState_DivideByZero ? "Divide by zero in %s\n"
			                                              : "Modulus by zero in %s\n",
			       ScriptDisplayName(script->scriptnum).GetText());
			script->state = ACSState_PleaseRemove;
		}
		if (script->state == ACSState_PleaseRemove)
		{
			script->RemoveFromRunList();
			if (DACSThinker *controller = script->Controller())
			{
				DLevelScript **entry = controller->RunningScripts.CheckKey(script->scriptnum);
				// The map holds one script per number, and another instance with the same number
				// may be the one recorded. Removing the entry without this test would make that
				// script look finished to those waiting for it.
				if (entry != nullptr && *entry == script)
					controller->RunningScripts.Remove(script->scriptnum);
			}
			return;
		}
		// Reached only by a script that will run again. The position is the one after the p-code
		// that stopped it, so the wait is not repeated.
		script->pc = pc;
	}
} // namespace

int32_t DLevelScript::Interpret()
{
	// A script without a module has no code to run, so it leaves the run list at once. Nothing
	// below could work without one, since SetModule reads the module's data.
	if (module == nullptr)
	{
		state = ACSState_PleaseRemove;
		RemoveFromRunList();
		return 1;
	}
	FACSCall call(this);
	return call.Run();
}

int ACS_RunNowDepth()
{
	return RunNowDepth;
}

int32_t ACS_RunNow(DLevelScript *script)
{
	// Scripts started at once may start others at once; the C++ stack holds each.
	constexpr int MaxRunNowDepth = 32;
	// The outermost call sees a depth of 0, so 32 calls may be nested and the 33rd is refused with
	// the answer 0. The refused script is not interpreted at all, and the scripts around it go on.
	if (RunNowDepth >= MaxRunNowDepth)
	{
		Printf("%s not run: scripts started at once nest too deeply\n",
		       ScriptDisplayName(script->scriptnum).GetText());
		return 0;
	}
	RunNowDepth++;
	try
	{
		const int32_t r = script->Interpret();
		RunNowDepth--;
		return r;
	}
	catch (...)
	{
		// Without this an error thrown out of a script would leave the count one too high for
		// good, and after 32 of them no script could be started at once any more.
		RunNowDepth--;
		throw;
	}
}
