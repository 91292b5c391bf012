// DECORATE "ACTOR" definitions: the header, the creation of the class under its parent, and the
// body's flags, properties, state-label assignments, user variables, constants and state block.
#include "simulation/gamedata/decorate/decorate.h"

#include <cctype>
#include <cstring>
#include <deque>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/console/cvars.h"
#include "simulation/gamedata/decorate/decorateexpressions.h"
#include "simulation/gamedata/decorate/decoratestates.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/othergameclasses.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/replacements.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

EXTERN_CVAR(Bool, strictdecorate);

namespace
{
	// The value list of the property being read and the texts its slots point at: shared by every
	// property, emptied at the start of each.
	PropertyParams DecorateParams;
	// A deque, because adding at its end leaves the strings already in it where they are; the
	// pointers KeepString gave out earlier stay good while more values are read.
	std::deque<FString> DecorateStrings;

	// The returned pointer lasts until ReadPropertyValues clears the strings for the next
	// property, so a handler that needs the text for longer must copy it.
	const char *KeepString(const char *text)
	{
		DecorateStrings.emplace_back(text);
		return DecorateStrings.back().GetText();
	}

	AActor *DefaultsOf(PClassInfo *cls)
	{
		return reinterpret_cast<AActor *>(cls->Defaults);
	}

	// Runs `step`, turning a recoverable error it raises into a fatal script error at the scanner.
	// A fatal report already carries its own position and header, which a second header above
	// it would only repeat.
	template <class F> void Guarded(FScriptScanner &sc, F step)
	{
		try
		{
			step();
		}
		catch (const CRecoverableError &err)
		{
			// The literal is 14 characters long, so only the start of the message is compared; the
			// bare throw passes the same exception on unchanged.
			if (strncmp(err.what(), "Script error, ", 14) == 0) throw;
			sc.ScriptError("%s", err.what());
		}
	}

	// The position's file name with every ':' made '@', for the substitute name of a duplicate.
	FName DuplicateName(FName typeName, const FSourceLocation &pos)
	{
		FString name;
		name.Format("%s@%s", typeName.GetChars(), pos.FileName.GetChars());
		for (char *p = name.LockBuffer(); *p != 0; p++)
		{
			if (*p == ':') *p = '@';
		}
		name.UnlockBuffer();
		return FName(name.GetText());
	}

	// True for 2.0.1, 2.1.0 and 3.0.0, false for exactly 2.0.0 and for 1.x.
	bool VersionAboveTwo(const VersionInfo &v)
	{
		return v.major > 2 || (v.major == 2 && (v.minor > 0 || v.revision > 0));
	}

	// ---- properties ----

	void ReadColor(FScriptScanner &sc, PropertyParams &params)
	{
		// Fills two slots: a tag, then the value. Tag 0 goes with a packed number and tag 1 with a
		// colour text, so the handler must look at the tag before it reads the second slot.
		if (sc.CheckNumber())
		{
			int rgb[3];
			rgb[0] = sc.Number;
			for (int i = 1; i < 3; i++)
			{
				// The commas between the components may be left out: "255 128 0" and "255, 128, 0"
				// read alike.
				sc.CheckString(",");
				sc.MustGetNumber();
				rgb[i] = sc.Number;
			}
			// Clamped before packing, since a component outside 0 to 255 would spill into its
			// neighbours' bits. 300, 128, -5 becomes 255, 128, 0 and packs to 0xFF8000.
			for (int &c : rgb)
				c = c < 0 ? 0 : c > 255 ? 255 : c;
			params.PushInt(0);
			params.PushInt((rgb[0] << 16) | (rgb[1] << 8) | rgb[2]);
		}
		else
		{
			sc.MustGetString();
			params.PushInt(1);
			params.PushString(KeepString(sc.TokenText));
		}
	}

	// Reads the values of a built-in property by its pattern into DecorateParams.
	void ReadPropertyValues(FScriptScanner &sc, const PropertyRecord *rec, FDefinitionBag &bag)
	{
		PropertyParams &params = DecorateParams;
		params.Reset();
		DecorateStrings.clear();
		// The pattern holds one letter per value. A capital must be present and a small letter may
		// be missing, and "_" after a letter makes the comma behind that value optional.
		const char *p = rec->params;
		// A property without values reports at its own line (skip_super warns).
		bag.ScriptPosition = FSourceLocation(sc);
		if (p == nullptr || *p == 0 || *p == '0') return;
		for (;;)
		{
			bag.ScriptPosition = FSourceLocation(sc);
			bool nocomma = false;
			// Clearing bit 0x20 turns a small letter into its capital, so 'i' and 'I' are read by
			// the same case; whether the value may be missing was settled at the end of the
			// previous round.
			switch (*p & ~0x20)
			{
			case 'C':
				ReadColor(sc, params);
				break;
			case 'F':
				sc.MustGetFloat();
				params.PushFloat(sc.Float);
				break;
			case 'I':
				sc.MustGetNumber();
				params.PushInt(sc.Number);
				break;
			case 'S':
				sc.MustGetString();
				params.PushString(KeepString(sc.TokenText));
				break;
			case 'T':
				sc.MustGetString();
				params.PushString(KeepString(UnescapeString(sc.TokenText).GetText()));
				break;
			case 'L':
				// A tagged list: 0 and one number, or 1 and as many strings as commas join. The
				// loop takes the commas itself, so the number of slots used depends on the script.
				if (sc.CheckNumber())
				{
					params.PushInt(0);
					params.PushInt(sc.Number);
				}
				else
				{
					params.PushInt(1);
					do
					{
						sc.MustGetString();
						params.PushString(KeepString(sc.TokenText));
					} while (sc.CheckString(","));
				}
				break;
			case 'M':
				params.PushInt(DECORATE_ParseFlagCombination(sc, MorphFlagNames, MorphFlagValues));
				break;
			case 'N':
				params.PushInt(DECORATE_ParseFlagCombination(sc, ActivationFlagNames, ActivationFlagValues));
				break;
			case 'X':
				// Two slots in both forms: -1 and the expression's pointer for a parenthesised
				// expression, or the plain number and an empty slot.
				if (sc.CheckString("("))
				{
					params.PushInt(-1);
					params.PushPointer(DECORATE_ParseExpression(sc, bag.Info, nullptr));
					sc.MustGetStringName(")");
				}
				else
				{
					sc.MustGetNumber();
					params.PushInt(sc.Number);
					params.PushEmpty();
				}
				break;
			case 'Z':
				// A string that may be left out. A number here means that it was: the number goes
				// back to the scanner, an empty slot keeps the later values in their places, and
				// no comma is expected since no text was read.
				if (sc.CheckFloat())
				{
					sc.UnGet();
					params.PushEmpty();
					nocomma = true;
				}
				else
				{
					sc.MustGetString();
					params.PushString(KeepString(sc.TokenText));
				}
				break;
			default:
				params.PushEmpty();
				break;
			}
			p++;
			bool underscore = false;
			if (*p == '_')
			{
				underscore = true;
				p++;
			}
			// The pattern is used up; a comma that follows is not taken here.
			if (*p == 0) return;
			if (nocomma) continue;
			// Looks at the next letter: without bit 0x20 it is a capital, so its value must
			// follow, and the comma before it is required unless "_" stood between the two.
			if (!(*p & 0x20))
			{
				if (underscore)
					sc.CheckString(",");
				else
					sc.MustGetStringName(",");
			}
			else if (!sc.CheckString(","))
			{
				// An optional value without a comma ends the list, unless "_" allows it and a
				// number follows. With the pattern "F_f", the text "1 2" gives both values: no
				// comma is found, CheckFloat sees the 2, UnGet puts it back and the next round
				// reads it.
				if (!underscore || !sc.CheckFloat()) return;
				sc.UnGet();
			}
		}
	}

	// A state name used as a property: the label's state from the text that follows.
	void ParseStateLabelAssignment(FScriptScanner &sc, FDefinitionBag &bag, const char *label)
	{
		FState *state = nullptr;
		// The value has to stand on the label's own line; this line number is what the next text
		// is compared with.
		const int line = sc.Line;
		// The end of the text, a text on a later line or "0" leaves the state null, and the label
		// is still set to that below.
		if (!sc.GetString() || sc.Line != line || sc.CurrentEquals("0"))
		{
		}
		else if (sc.CurrentEquals("PARENT"))
		{
			sc.MustGetString();
			FName name(sc.TokenText);
			PClassInfo *parent = bag.Info->ParentClass;
			// Looks the label up in the parent class, not in the labels gathered so far for this
			// class.
			if (IsActorClass(parent)) state = parent->FindState(1, &name);
			int offset = 0;
			// The "+ number" part is optional, so another text is put back for the body's loop to
			// read.
			if (sc.GetString())
			{
				if (sc.CurrentEquals("+"))
				{
					sc.MustGetNumber();
					offset = sc.Number;
				}
				else
					sc.UnGet();
			}
			if (state != nullptr)
			{
				// The offset must stay inside the state array the parent's state belongs to.
				PClassInfo *owner = parent;
				const ActorInfo *info = nullptr;
				// The parent may itself have inherited the state, so the class that owns it is
				// searched for up the chain; the index is only meaningful within that class's own
				// array.
				for (; owner != nullptr; owner = owner->ParentClass)
				{
					info = owner->GetActorInfo();
					if (info != nullptr && info->OwnsState(state)) break;
				}
				// The index of the state in its owner's array. With 12 states and the label at
				// index 10, "+1" reaches the last one and "+2" is refused, as are negative
				// offsets.
				const intptr_t index = owner != nullptr ? state - info->OwnedStates : 0;
				if (owner == nullptr || offset < 0 || index + offset >= info->NumOwnedStates)
				{
					DECORATE_CountedError(sc, "Attempt to get invalid state from actor %s\n",
					                      parent->GetTypeName());
					state = nullptr;
				}
				else
					state += offset;
			}
			else if (offset != 0)
				DECORATE_CountedError(sc, "Attempt to get invalid state from actor %s\n",
				                      parent->GetTypeName());
		}
		else
			DECORATE_CountedError(sc, "Invalid state assignment");
		// Reached on the error paths too, where the label is set to null and reading goes on to
		// find further errors.
		bag.statedef.SetStateLabel(label, state, SDF_STATE);
	}

	// Stores one value of a script-declared property into its variable.
	void StoreScriptPropertyValue(FScriptScanner &sc, FDefinitionBag &bag, PField *field)
	{
		PClassInfo *cls = bag.Info;
		// A meta variable lives in the class's Meta block and others in the Defaults block; the
		// field's offset counts from the start of whichever block holds it.
		uint8_t *addr = ((field->Flags & VARF_Meta) ? cls->Meta : cls->Defaults) + field->Offset;
		PType *type = field->Type;
		// The special types are tested before the general isInt and isFloat, so that names, sounds
		// and colours are read in their own written form whatever those two answer for them.
		if (dynamic_cast<PBool *>(type) != nullptr)
		{
			// The number is optional: the property name alone means true, and 0 means false.
			const bool value = sc.CheckNumber() ? sc.Number != 0 : true;
			type->SetValueInt(addr, value);
		}
		else if (dynamic_cast<PName *>(type) != nullptr)
		{
			sc.MustGetString();
			type->SetValueInt(addr, FName(sc.TokenText).GetIndex());
		}
		else if (dynamic_cast<PSound *>(type) != nullptr)
		{
			sc.MustGetString();
			type->SetValueInt(addr, SoundService->FindSound(sc.TokenText));
		}
		else if (dynamic_cast<PColor *>(type) != nullptr)
		{
			if (sc.CheckNumber())
				type->SetValueInt(addr, sc.Number);
			else
			{
				sc.MustGetString();
				type->SetValueInt(addr, V_ColorFromString(sc.TokenText));
			}
		}
		else if (type->isInt())
		{
			sc.MustGetNumber();
			type->SetValueInt(addr, sc.Number);
		}
		else if (type->isFloat())
		{
			sc.MustGetFloat();
			type->SetValueFloat(addr, sc.Float);
		}
		else if (dynamic_cast<PString *>(type) != nullptr)
		{
			// Assigned through FString's own operator and not as raw bytes, because the slot
			// already holds a live string.
			sc.MustGetString();
			*reinterpret_cast<FString *>(addr) = UnescapeString(sc.TokenText);
		}
		else if (auto *ptr = dynamic_cast<PClassPointer *>(type))
		{
			sc.MustGetString();
			// Stays null for an empty text or "none".
			PClassInfo *value = nullptr;
			if (*sc.TokenText != 0 && strcasecmp(sc.TokenText, "none") != 0)
			{
				// An unknown name gets a placeholder under the restricted class, so a property can
				// name a class that is not defined yet. A class of the wrong kind is a counted
				// error and reading continues.
				value = PClassInfo::FindClass(sc.TokenText);
				if (value == nullptr)
					value = ptr->RestrictedClass->FindOrCreatePlaceholder(FName(sc.TokenText));
				else if (!value->IsDescendantOf(ptr->RestrictedClass))
					DECORATE_CountedError(sc, "class %s is not compatible with property type %s",
					                      sc.TokenText, ptr->RestrictedClass->GetTypeName());
			}
			*reinterpret_cast<PClassInfo **>(addr) = value;
		}
		else
			DECORATE_CountedError(sc, "unhandled property type %s", type->DescriptiveName());
	}

	void ParseScriptProperty(FScriptScanner &sc, FDefinitionBag &bag, const FString &name)
	{
		// Script properties share the class's symbol table with its other members; the
		// "@property@" prefix keeps "speed" the property apart from a variable called "speed".
		FString symname;
		symname.Format("@property@%s", name.GetText());
		// The second argument asks for an existing name only. A text that was never made a name
		// gives NAME_None, which cannot be a property, so the symbol search is skipped.
		FName propname(symname.GetText(), true);
		PSymbol *sym = propname != NAME_None ? bag.Info->FindSymbol(propname, true) : nullptr;
		auto *prop = sym != nullptr ? dynamic_cast<PProperty *>(sym) : nullptr;
		// ScriptError throws, so prop is not null below this line.
		if (prop == nullptr) sc.ScriptError("'%s' is an unknown actor property\n", name.GetText());
		// One value per variable in the order of the declaration, with required commas between
		// them; a property without variables reads nothing.
		for (unsigned i = 0; i < prop->Variables.Size(); i++)
		{
			if (i > 0) sc.MustGetStringName(",");
			StoreScriptPropertyValue(sc, bag, prop->Variables[i]);
		}
	}

	const char *const StateLabelProperties[] = {
	    "Spawn", "See",   "Melee", "Missile", "Pain",  "Death",        "XDeath", "Burn",
	    "Ice",   "Raise", "Crash", "Crush",   "Wound", "Disintegrate", "Heal",   nullptr};

	// Tries the built-in properties first, then the state labels, then the properties declared in
	// script; a name known to an earlier group hides the same name in a later one.
	void ParseProperty(FScriptScanner &sc, FDefinitionBag &bag)
	{
		FString name = sc.TokenText;
		name.ToLower();
		// "Player" "." "DisplayName" is joined to "player.displayname", the form in which a
		// property with a prefix is looked up.
		if (sc.CheckString("."))
		{
			sc.MustGetString();
			FString sub = sc.TokenText;
			sub.ToLower();
			name += ".";
			name += sub;
		}
		PropertyRecord *rec = FindProperty(name.GetText());
		if (rec != nullptr)
		{
			// The handler works on the defaults as those of this owner class, so it may only run
			// on a class that descends from it.
			PClassInfo *owner = PClassInfo::FindClass(rec->clsname);
			if (owner == nullptr || !IsActorClass(owner) || !bag.Info->IsDescendantOf(owner))
			{
				DECORATE_CountedError(sc, "'%s' requires an actor of type '%s'\n", name.GetText(),
				                      rec->clsname);
				return;
			}
			// Fills the shared DecorateParams, which the handler call right below must use before
			// another property is read.
			ReadPropertyValues(sc, rec, bag);
			FPropertyOutcome outcome =
			    CallPropertyHandler(rec, DefaultsOf(bag.Info), bag.Info, bag, DecorateParams);
			// An outcome other than Applied stops the load, unlike the wrong owner above, which is
			// only counted.
			if (outcome.Result != EPropertyResult::Applied) sc.ScriptError("%s", outcome.Message.GetText());
		}
		else if (FindStringInList(name.GetText(), StateLabelProperties) >= 0)
			ParseStateLabelAssignment(sc, bag, name.GetText());
		else
			ParseScriptProperty(sc, bag, name);
	}

	void ParseUserVariable(FScriptScanner &sc, FDefinitionBag &bag, PNamespace *ns)
	{
		PClassInfo *cls = bag.Info;
		if (!cls->bRuntimeClass) sc.ScriptError("Native classes may not have user variables");
		sc.MustGetNextToken();
		// Only counted: the variable is then treated as a float so that the rest of the statement
		// can still be read.
		if (sc.TokenKind != TK_Int && sc.TokenKind != TK_Float)
			DECORATE_CountedError(sc, "User variables must be of type 'int' or 'float'");
		PType *type = sc.TokenKind == TK_Int ? static_cast<PType *>(BuiltinSInt32) : BuiltinFloat64;
		sc.MustGetToken(TK_Identifier);
		FName name(sc.TokenText);
		// "user_" is five characters, so six is the shortest name with something after the prefix:
		// "user_" is refused and "user_a" passes.
		if (strlen(sc.TokenText) < 6 || strncasecmp(sc.TokenText, "user_", 5) != 0)
			DECORATE_CountedError(sc, "User variable names must begin with \"user_\"");
		if (cls->FindSymbol(name, true) != nullptr)
		{
			DECORATE_CountedError(sc, "'%s' is already defined in '%s' or one of its ancestors.",
			                      name.GetChars(), cls->GetTypeName());
			return;
		}
		if (sc.CheckToken('['))
		{
			// Keeps a usable size when the expression is bad, so the statement can be read to its
			// end after the counted error.
			int size = 1;
			FxExpression *expr = DECORATE_ParseExpression(sc, cls, ns);
			if (expr == nullptr)
				DECORATE_CountedError(sc, "Error while resolving array size");
			else if (!expr->IsConstant())
				DECORATE_CountedError(sc, "Array size must be a constant");
			else
			{
				const FTypedValue &value = static_cast<FxConstant *>(expr)->GetValue();
				// A constant that is no number, such as a string, becomes size 0 and so falls
				// under the range error below.
				const bool numeric = value.Type != nullptr && (value.Type->isInt() || value.Type->isFloat());
				size = numeric ? value.GetInt() : 0;
				// The size is bounded so that a typing slip cannot ask for gigabytes of defaults.
				if (size <= 0 || size > MaxDecorateUserArraySize)
				{
					DECORATE_CountedError(sc, "Array size must be positive");
					size = 1;
				}
			}
			// Deleted only here because `value` above refers into the expression; by now the size
			// has been copied out. Deleting null, after a failed parse, does nothing.
			delete expr;
			sc.MustGetToken(']');
			type = NewArray(type, unsigned(size));
		}
		sc.MustGetToken(';');
		if (cls->AddField(name, type, 0) == nullptr)
			DECORATE_CountedError(sc, "'%s' is already defined in '%s'.", name.GetChars(),
			                      cls->GetTypeName());
	}

	// An empty text is no word, as its terminator is neither a letter nor "_". The casts matter
	// because isalpha and isalnum are undefined for negative char values.
	bool IsWord(const char *text)
	{
		if (!isalpha((unsigned char)*text) && *text != '_') return false;
		for (; *text != 0; text++)
		{
			if (!isalnum((unsigned char)*text) && *text != '_') return false;
		}
		return true;
	}

	void ParseBody(FScriptScanner &sc, FDefinitionBag &bag, PNamespace *ns)
	{
		// The loop ends normally only at the closing brace; a fatal script error leaves it by
		// exception.
		PClassInfo *cls = bag.Info;
		for (;;)
		{
			sc.MustGetNextToken();
			const int kind = sc.TokenKind;
			if (kind == '}') return;
			if (kind == '+' || kind == '-')
			{
				// Read as a plain string and not as an identifier token, so a flag whose name is
				// also a keyword is accepted.
				sc.MustGetString();
				FString part1 = sc.TokenText;
				FString part2;
				// Kept apart from the text of part2 because DECORATE_HandleFlag tells "no second
				// part" by a null pointer, not by an empty string.
				bool qualified = false;
				if (sc.CheckString("."))
				{
					sc.MustGetString();
					part2 = sc.TokenText;
					qualified = true;
				}
				DECORATE_HandleFlag(sc, bag, part1.GetText(), qualified ? part2.GetText() : nullptr,
				                    kind == '+');
			}
			else if (kind == TK_Const)
				DECORATE_ParseConstant(sc, &cls->VMType->Symbols, cls, ns);
			else if (kind == TK_Enum)
				DECORATE_ParseEnum(sc, &cls->VMType->Symbols, cls, ns);
			else if (kind == TK_Var)
				ParseUserVariable(sc, bag, ns);
			else if (kind == TK_States)
			{
				DECORATE_ParseStates(sc, cls, bag);
				bag.StateSet = true;
			}
			// Property names that the tokenizer knows as keywords of the script language
			// ("Float", "Game", "Sound") are still property names here; a quoted text is a value
			// and never names one (it is what stands after a property whose values were not read).
			else if (kind == TK_Identifier || (kind > TK_BeforeNamed_ && kind != TK_StringConst &&
			                                   kind != TK_NameConst && IsWord(sc.TokenText)))
				ParseProperty(sc, bag);
			else
				sc.ScriptError("Unexpected '%s' in definition of '%s'", sc.TokenText, cls->GetTypeName());
		}
	}

	// The header's names: class, parent (none without one) and the colon in any of its places.
	void ReadClassNames(FScriptScanner &sc, FString &type, FString &parent)
	{
		// The scanner is not yet in C mode, so the colon may be stuck to either name. "A:B" and
		// "A: B" are split at the colon inside the first text; "A : B" and "A :B" are handled by
		// the second text further down.
		sc.MustGetString();
		type = sc.TokenText;
		parent = "";
		const long colon = type.IndexOf(':');
		if (colon >= 0)
		{
			// The parent is cut out before Truncate removes it. For "Imp2:DoomImp" the colon is at
			// index 4, so the parent starts at 5 and the type keeps four characters.
			parent = type.Mid(colon + 1);
			type.Truncate(colon);
			if (parent.Length() == 0)
			{
				sc.MustGetString();
				parent = sc.TokenText;
			}
			return;
		}
		if (!sc.GetString()) return;
		if (sc.TokenText[0] != ':')
		{
			// There is no parent, and the text belongs to the rest of the header, such as
			// "replaces", a number or the brace.
			sc.UnGet();
			return;
		}
		if (sc.TokenText[1] == 0)
		{
			sc.MustGetString();
			parent = sc.TokenText;
		}
		else
			parent = sc.TokenText + 1;
	}
} // namespace

// Each name is paired with MorphFlagValues by index, so an entry added to one array needs its
// partner at the same place in the other. The null ends the search.
const char *const MorphFlagNames[] = {
    "MRF_ADDSTAMINA",        "MRF_FULLHEALTH",          "MRF_UNDOBYTOMEOFPOWER",
    "MRF_UNDOBYCHAOSDEVICE", "MRF_FAILNOTELEFRAG",      "MRF_FAILNOLAUGH",
    "MRF_WHENINVULNERABLE",  "MRF_LOSEACTUALWEAPON",    "MRF_NEWTIDBEHAVIOUR",
    "MRF_UNDOBYDEATH",       "MRF_UNDOBYDEATHFORCED",   "MRF_UNDOBYDEATHSAVES",
    "MRF_UNDOALWAYS",        "MRF_TRANSFERTRANSLATION", nullptr};
// The values skip 0x1000, so they cannot be worked out from the index as 1 << n.
const int MorphFlagValues[] = {0x1,  0x2,   0x4,   0x8,   0x10,  0x20,   0x40,
                               0x80, 0x100, 0x200, 0x400, 0x800, 0x2000, 0x4000};
const char *const ActivationFlagNames[] = {"THINGSPEC_Default",
                                           "THINGSPEC_ThingActs",
                                           "THINGSPEC_ThingTargets",
                                           "THINGSPEC_TriggerTargets",
                                           "THINGSPEC_MonsterTrigger",
                                           "THINGSPEC_MissileTrigger",
                                           "THINGSPEC_ClearSpecial",
                                           "THINGSPEC_NoDeathSpecial",
                                           "THINGSPEC_TriggerActs",
                                           "THINGSPEC_Activate",
                                           "THINGSPEC_Deactivate",
                                           "THINGSPEC_Switch",
                                           nullptr};
// The first value is 0, so THINGSPEC_Default adds nothing when joined with other names.
const int ActivationFlagValues[] = {0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400};

int DECORATE_ParseFlagCombination(FScriptScanner &sc, const char *const *table, const int *values)
{
	// A number is returned as written and ends the reading. Inside parentheses only names are
	// accepted.
	if (sc.CheckNumber()) return sc.Number;
	const bool paren = sc.CheckString("(");
	int result = 0;
	do
	{
		sc.MustGetString();
		// The name's index picks the value: "MRF_FULLHEALTH|MRF_UNDOBYDEATH" is entries 1 and 9,
		// so 0x2 | 0x200 = 0x202.
		result |= values[sc.MustFindInTable(table)];
	} while (sc.CheckString("|"));
	if (paren) sc.MustGetStringName(")");
	return result;
}

void DECORATE_HandleFlag(FScriptScanner &sc, FDefinitionBag &bag, const char *part1, const char *part2,
                         bool set)
{
	const ActorFlagDef *def = LookupActorFlag(bag.Info, part1, part2, false);
	if (def == nullptr)
	{
		if (part2 != nullptr)
			DECORATE_CountedError(sc, "\"%s.%s\" is an unknown flag\n", part1, part2);
		else
			DECORATE_CountedError(sc, "\"%s\" is an unknown flag\n", part1);
		return;
	}
	AActor *defaults = DefaultsOf(bag.Info);
	// An offset of -1 marks a flag without a storage place of its own; flagbit is then passed to
	// HandleDeprecatedFlags as a selector and is not used as a bit.
	if (def->structoffset == -1)
		HandleDeprecatedFlags(defaults, set, int(def->flagbit));
	else
		SetActorFlagBit(reinterpret_cast<DObject *>(defaults), def, set);
}

PClassInfo *DECORATE_CreateNewActor(const FSourceLocation &pos, PClassInfo *parent, FName typeName)
{
	if (parent->VMType != nullptr)
	{
		if (VersionAboveTwo(parent->VMType->Version))
			pos.Report(MSG_Error, "Parent class %s of %s not accessible to DECORATE", parent->GetTypeName(),
			           typeName.GetChars());
		else
		{
			// Null entries in the list are skipped, and the first abstract function ends the loop
			// so that a class is reported once.
			for (VMFunction *func : parent->Virtuals)
			{
				if (func != nullptr && (func->VarFlags & VARF_Abstract))
				{
					pos.Report(MSG_Error, "Parent class %s of %s cannot have abstract functions.",
					           parent->GetTypeName(), typeName.GetChars());
					break;
				}
			}
		}
	}
	else
	{
		pos.Report(MSG_Fatal, "Tried to define class '%s' without definition of parent class '%s'.",
		           typeName.GetChars(), parent->GetTypeName());
	}

	bool newlycreated = false;
	PClassInfo *cls = parent->CreateDerivedClass(typeName, parent->Size, &newlycreated);
	if (cls == nullptr)
	{
		// Strict mode changes only the report from a warning to an error; the class is created
		// under the substitute name in both cases, so its body can still be read.
		FName newname = DuplicateName(typeName, pos);
		if (strictdecorate != nullptr && *strictdecorate)
			pos.Report(MSG_Error, "Tried to define class '%s' more than once.", typeName.GetChars());
		else
			pos.Report(MSG_Warning, "Tried to define class '%s' more than once. Renaming class to '%s'",
			           typeName.GetChars(), newname.GetChars());
		// The substitute name depends only on the class name and the file, so a third definition
		// in the same file collides again, and that is fatal.
		cls = parent->CreateDerivedClass(newname, parent->Size, &newlycreated);
		if (cls == nullptr)
			pos.Report(MSG_Fatal, "Tried to define class '%s' more than twice in the same file.",
			           typeName.GetChars());
	}
	if (newlycreated) InitializeActorDefaults(cls);
	if (cls->VMType != nullptr)
		cls->VMType->ScopeFlags = ScopeBarrier_SetSide(cls->VMType->ScopeFlags, Side_Play);
	return cls;
}

PClassInfo *DECORATE_ParseActorHeader(const FSourceLocation &pos, FName typeName, FName parentName)
{
	PClassInfo *actor = GetActorBaseClass();
	// Stays the parent after the errors below, so the class can still be created and its body
	// read.
	PClassInfo *parent = actor;
	if (parentName != NAME_None)
	{
		PClassInfo *found = PClassInfo::FindClass(parentName);
		if (found == nullptr && OtherGameOfClass(parentName) != nullptr)
			pos.Report(MSG_Error,
			           "Parent type '%s' of %s is a %s class, and the base archive defines the Doom "
			           "games' classes only",
			           parentName.GetChars(), typeName.GetChars(), OtherGameOfClass(parentName));
		else if (found == nullptr)
			pos.Report(MSG_Error, "Parent type '%s' not found in %s", parentName.GetChars(),
			           typeName.GetChars());
		else if (!found->IsDescendantOf(actor))
			pos.Report(MSG_Error, "Parent type '%s' is not an actor in %s", parentName.GetChars(),
			           typeName.GetChars());
		else
		{
			parent = found;
			// Class names are unique, so an ancestor of that name is the class the name finds;
			// no walk over the parent chain, which made long chains cubic.
			PClassInfo *same = PClassInfo::FindClass(typeName);
			// Catches a loop by name: with Bar derived from Foo, defining a new Foo under Bar is
			// an error.
			if (same != nullptr && same->IsDescendantOf(actor) && parent->IsDescendantOf(same))
				pos.Report(MSG_Error, "'%s' inherits from a class with the same name", typeName.GetChars());
		}
	}
	PClassInfo *cls = DECORATE_CreateNewActor(pos, parent, typeName);
	cls->bDecorateClass = true;
	// Set explicitly so that no number is in place until DECORATE_ParseActor stores the one from
	// the header.
	if (ActorInfo *info = cls->GetActorInfo()) info->DoomEdNum = -1;
	return cls;
}

void DECORATE_ParseActor(FScriptScanner &sc, PNamespace *ns)
{
	FDefinitionBag bag;
	bag.Namespace = ns;
	bag.fromDecorate = true;
	bag.Lumpnum = sc.LumpIndex;

	FString type, parent;
	ReadClassNames(sc, type, parent);
	// Taken after the names are read; reports about the class point here, and its file name goes
	// into a duplicate's substitute name.
	FSourceLocation pos(sc);
	FName replaced = NAME_None;
	if (sc.CheckString("replaces"))
	{
		sc.MustGetString();
		replaced = FName(sc.TokenText);
		if (strcasecmp(sc.TokenText, type.GetText()) == 0)
			DECORATE_CountedError(sc, "Cannot replace class %s with itself", type.GetText());
	}
	// Switched on only after the names have been read as whole texts, and off again once the class
	// is finished, so the next top-level statement starts in the normal mode.
	sc.SetCMode(true);
	int ednum = -1;
	if (sc.CheckNumber())
	{
		ednum = sc.Number;
		// The limit also keeps the number within the int16_t it is stored in.
		if (ednum < -1 || ednum > 32767)
		{
			DECORATE_CountedError(sc, "DoomEdNum must be in the range [-1,32767]");
			ednum = -1;
		}
	}
	if (sc.CheckString("native")) DECORATE_CountedError(sc, "Cannot define native classes in DECORATE");

	Guarded(sc,
	        [&]
	        {
		        PClassInfo *cls = DECORATE_ParseActorHeader(pos, FName(type.GetText()),
		                                                    parent.Length() > 0 ? FName(parent.GetText())
		                                                                        : FName(NAME_None));
		        ActorInfo *info = cls->GetActorInfo();
		        // A written 0 counts as no editor number, the same as leaving it out.
		        info->DoomEdNum = int16_t(ednum == 0 ? -1 : ednum);
		        cls->SourceLumpName = FName(fileSystem.GetLumpFullPath(sc.LumpIndex).GetText());
		        // Not counted: the class loads and only its replacement is dropped, so it is a
		        // warning, never under an error's header.
		        if (!SetReplacement(cls, replaced))
			        pos.Report(MSG_Warning, "Replaced type '%s' not found for %s", replaced.GetChars(),
			                   cls->GetTypeName());
		        // The labels start from those of the parent, so the body only has to name the ones
		        // it changes.
		        bag.statedef.MakeStateDefines(IsActorClass(cls->ParentClass) ? cls->ParentClass : nullptr);
		        // The body's readers all work on bag.Info, so it must be set before ParseBody
		        // runs.
		        bag.Info = cls;
	        });
	sc.MustGetToken('{');
	ParseBody(sc, bag, ns);

	PClassInfo *cls = bag.Info;
	// Without a drop item in the body, the list the class already has is left alone.
	if (bag.DropItemSet) cls->GetActorInfo()->DropItems = bag.DropItemList;
	// Has to follow the body, because the labels it works from are gathered there. Guarded gives
	// its recoverable errors the scanner's position.
	Guarded(sc, [&] { FinalizeClass(cls, bag.statedef); });
	sc.SetCMode(false);
	bag.statedef.MakeStateDefines(nullptr);
}
