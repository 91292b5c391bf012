// DECORATE state blocks.
#include "simulation/gamedata/decorate/decoratestates.h"

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/gamedata/decorate/decorateexpressions.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/scanner.h"
#include "framework/utility/sourcelocation.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/statelights.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace
{
	// Frame texts keep their backslashes: escape processing is off from the block's "{" to its
	// end, and back on however the block is left.
	struct FEscapeOff
	{
		explicit FEscapeOff(FScriptScanner &sc) : Scanner(sc) { sc.SetEscape(false); }
		~FEscapeOff() { Scanner.SetEscape(true); }
		FEscapeOff(const FEscapeOff &) = delete;
		FEscapeOff &operator=(const FEscapeOff &) = delete;
		FScriptScanner &Scanner;
	};

	// A duration from the text: any negative value is -1 (endless), the top is 32767.
	int ClampDuration(int value)
	{
		if (value < -1) return -1;
		if (value > 32767) return 32767;
		return value;
	}

	void ParseDuration(FScriptScanner &sc, FState &state)
	{
		if (sc.CheckString("RANDOM"))
		{
			sc.MustGetStringName("(");
			sc.MustGetNumber();
			const int first = ClampDuration(sc.Number);
			sc.MustGetStringName(",");
			sc.MustGetNumber();
			const int second = ClampDuration(sc.Number);
			sc.MustGetStringName(")");
			const int low = first < second ? first : second;
			const int high = first < second ? second : first;
			state.Tics = int16_t(low);
			state.TicRange = uint16_t(high - low);
		}
		else
		{
			sc.MustGetNumber();
			state.Tics = int16_t(ClampDuration(sc.Number));
			state.TicRange = 0;
		}
	}

	// The action of a frame line, starting at the current string, queued as the state's function.
	void ParseStateAction(FScriptScanner &sc, PClassInfo *cls, FDefinitionBag &bag, FState &state,
	                      const FString &frames)
	{
		const FSourceLocation pos(sc);
		bool endswithret = false;
		FxExpression *code = DECORATE_ParseActions(sc, frames, bag, endswithret);
		if (code == nullptr) return;
		if (!endswithret)
		{
			// Only a block can end without a return; its result is not needed.
			static_cast<FxSequence *>(code)->Add(new FxReturnStatement(nullptr, pos));
		}
		const int index = int(bag.statedef.GetStates().Size());
		PFunction *func = CreateAnonymousFunction(cls->VMType, nullptr, state.UseFlags);
		FString name;
		name.Format("%s.StateFunction.%d", cls->GetTypeName(), index);
		PSymbolTable *globals =
		    bag.Namespace != nullptr ? &bag.Namespace->Symbols : NamespaceManager.GlobalSymbols();
		state.ActionFunc = FunctionBuildList.AddFunction(globals, DecorateLanguageVersion, func, code, name,
		                                                 true, index, int(frames.Length()), bag.Lumpnum);
	}

	// One frame line whose sprite name has been read.
	void ParseFrameLine(FScriptScanner &sc, PClassInfo *cls, FDefinitionBag &bag, FState &state,
	                    const FString &sprite)
	{
		if (sprite.Length() != 4) sc.ScriptError("Sprite names must be exactly 4 characters\n");
		const FSourceLocation pos(sc);
		state.sprite = FindOrAddSprite(sprite.GetText(), true);
		sc.MustGetString();
		const FString frames = sc.TokenText;
		ParseDuration(sc, state);

		while (sc.GetString())
		{
			if (sc.Crossed && !sc.CurrentEquals("{"))
			{
				sc.UnGet();
				break;
			}
			if (sc.CurrentEquals("BRIGHT"))
				state.StateFlags |= STF_FULLBRIGHT;
			else if (sc.CurrentEquals("FAST"))
				state.StateFlags |= STF_FAST;
			else if (sc.CurrentEquals("SLOW"))
				state.StateFlags |= STF_SLOW;
			else if (sc.CurrentEquals("CANRAISE"))
				state.StateFlags |= STF_CANRAISE;
			else if (sc.CurrentEquals("NODELAY"))
			{
				if (bag.statedef.GetStateLabelIndex(NAME_Spawn) == int(bag.statedef.GetStates().Size()))
					state.StateFlags |= STF_NODELAY;
				else // the state loads without the flag: a warning, never under an error's header
					FSourceLocation(sc).Report(MSG_Warning,
					                           "NODELAY may only be used immediately after Spawn:");
			}
			else if (sc.CurrentEquals("OFFSET"))
			{
				sc.MustGetStringName("(");
				sc.MustGetNumber();
				state.Misc1 = sc.Number;
				sc.MustGetStringName(",");
				sc.MustGetNumber();
				state.Misc2 = sc.Number;
				sc.MustGetStringName(")");
			}
			else if (sc.CurrentEquals("LIGHT"))
			{
				sc.MustGetStringName("(");
				do
				{
					sc.MustGetString();
					AddStateLight(&state, sc.TokenText);
				} while (sc.CheckString(","));
				sc.MustGetStringName(")");
			}
			else
			{
				ParseStateAction(sc, cls, bag, state, frames);
				break;
			}
		}

		if (bag.statedef.AddStates(&state, frames.GetText(), pos) < 0)
			sc.ScriptError("Invalid frame character string '%s'", frames.GetText());
	}

	void ParseGoto(FScriptScanner &sc, FDefinitionBag &bag)
	{
		FString target = DECORATE_ParseStateString(sc);
		if (sc.CheckString("+"))
		{
			sc.MustGetNumber();
			// The value, not the text: the builder reads the offset back as a number, and a text
			// such as 010 or one of many digits would read differently there.
			target.AppendFormat("+%d", sc.Number);
		}
		if (!bag.statedef.SetGotoLabel(target.GetText())) sc.ScriptError("GOTO before first state");
	}

	void ParseStop(FScriptScanner &sc, FDefinitionBag &bag)
	{
		if (!bag.statedef.SetStop()) sc.ScriptError("STOP before first state");
	}

	// Labels ("Name:") as long as they come, then a frame line; only Goto and Stop are flow words
	// right after a label, any other word there is a sprite name.
	void ParseLabelsAndFrame(FScriptScanner &sc, PClassInfo *cls, FDefinitionBag &bag, FState &state,
	                         FString text)
	{
		sc.MustGetString();
		while (sc.CurrentEquals(":"))
		{
			bag.statedef.AddStateLabel(text.GetText());
			text = DECORATE_ParseStateString(sc);
			if (text.CompareNoCase("GOTO") == 0)
			{
				ParseGoto(sc, bag);
				return;
			}
			if (text.CompareNoCase("STOP") == 0)
			{
				ParseStop(sc, bag);
				return;
			}
			sc.MustGetString();
		}
		sc.UnGet();
		ParseFrameLine(sc, cls, bag, state, text);
	}
} // namespace

FString DECORATE_ParseStateString(FScriptScanner &sc)
{
	sc.MustGetString();
	FString text = sc.TokenText;
	if (sc.CheckString("::"))
	{
		sc.MustGetString();
		text += "::";
		text += sc.TokenText;
	}
	while (sc.CheckString("."))
	{
		sc.MustGetString();
		text += ".";
		text += sc.TokenText;
	}
	return text;
}

void DECORATE_ParseStates(FScriptScanner &sc, PClassInfo *cls, FDefinitionBag &bag)
{
	const ActorInfo *info = cls->GetActorInfo();
	uint8_t usage = info != nullptr ? info->DefaultStateUsage : uint8_t(0);
	// No class says where its states may be used: they are an actor's own, as Actor's are. A
	// usage of none would make every state of the block unusable and fail the checks after loading.
	if (usage == 0) usage = SUF_ACTOR;
	if (sc.CheckString("("))
	{
		usage = 0;
		do
		{
			sc.MustGetString();
			if (sc.CurrentEquals("Actor"))
				usage |= SUF_ACTOR;
			else if (sc.CurrentEquals("Overlay"))
				usage |= SUF_OVERLAY;
			else if (sc.CurrentEquals("Weapon"))
				usage |= SUF_WEAPON;
			else if (sc.CurrentEquals("Item"))
				usage |= SUF_ITEM;
			else
				sc.ScriptError("Unknown state block qualifier %s", sc.TokenText);
		} while (sc.CheckString(","));
		sc.MustGetStringName(")");
	}
	sc.MustGetStringName("{");
	FEscapeOff escape(sc);

	while (sc.GetString() && !sc.CurrentEquals("}"))
	{
		sc.UnGet();
		FState state;
		state.UseFlags = usage;
		FString text = DECORATE_ParseStateString(sc);
		if (text.CompareNoCase("GOTO") == 0)
		{
			ParseGoto(sc, bag);
		}
		else if (text.CompareNoCase("STOP") == 0)
		{
			ParseStop(sc, bag);
		}
		else if (text.CompareNoCase("WAIT") == 0 || text.CompareNoCase("FAIL") == 0)
		{
			if (!bag.statedef.SetWait()) sc.ScriptError("%s before first state", text.GetText());
		}
		else if (text.CompareNoCase("LOOP") == 0)
		{
			if (!bag.statedef.SetLoop()) sc.ScriptError("LOOP before first state");
		}
		else
		{
			ParseLabelsAndFrame(sc, cls, bag, state, text);
		}
	}
}
