// The light blocks of the render definitions: the five kinds of light definition, the `object`
// blocks that bind them to actor frames, and the binding onto the classes once every lump is read.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "presentation/gamemodels/gldefs.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/statelights.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/lightdefaults.h"

namespace
{
	// The values index LightProperties, because FindInTable returns a position in that table, so
	// both lists must keep the same order and change together. They also serve as bit positions in
	// a 32-bit mask, which limits the list to 32 entries.
	enum
	{
		LP_Color,
		LP_Size,
		LP_SecondarySize,
		LP_Offset,
		LP_Chance,
		LP_Interval,
		LP_Scale,
		LP_Frame,
		LP_Light,
		LP_OpenBrace,
		LP_CloseBrace,
		LP_Subtractive,
		LP_Additive,
		LP_Halo,
		LP_DontLightSelf,
		LP_Attenuate,
		LP_DontLightActors,
		LP_Spot,
		LP_NoShadowMap,
		LP_DontLightOthers,
		LP_DontLightMap,
		LP_Trace,
	};
	const char *const LightProperties[] = {"color",
	                                       "size",
	                                       "secondarySize",
	                                       "offset",
	                                       "chance",
	                                       "interval",
	                                       "scale",
	                                       "frame",
	                                       "light",
	                                       "{",
	                                       "}",
	                                       "subtractive",
	                                       "additive",
	                                       "halo",
	                                       "dontlightself",
	                                       "attenuate",
	                                       "dontlightactors",
	                                       "spot",
	                                       "noshadowmap",
	                                       "dontlightothers",
	                                       "dontlightmap",
	                                       "trace",
	                                       nullptr};

	// Which properties each kind of block accepts, as bits of the table's indices.
	constexpr uint32_t Bit(int p)
	{
		return 1u << p;
	}
	// LP_Frame and LP_Light are in none of these masks, so a light definition refuses them; they
	// belong to ReadObject and ReadFrame. The braces must stay in the common set, or ReadLight
	// would reject its own closing brace.
	constexpr uint32_t CommonProperties =
	    Bit(LP_Color) | Bit(LP_Offset) | Bit(LP_OpenBrace) | Bit(LP_CloseBrace) | Bit(LP_Subtractive) |
	    Bit(LP_Halo) | Bit(LP_DontLightSelf) | Bit(LP_Attenuate) | Bit(LP_DontLightActors) | Bit(LP_Spot) |
	    Bit(LP_NoShadowMap) | Bit(LP_DontLightOthers) | Bit(LP_DontLightMap) | Bit(LP_Trace);
	// Indexed by the `kind` given to ReadLight, which must therefore be 0 to 4.
	constexpr uint32_t AcceptedProperties[5] = {
	    CommonProperties | Bit(LP_Size) | Bit(LP_Additive),
	    CommonProperties | Bit(LP_Size) | Bit(LP_SecondarySize) | Bit(LP_Interval),
	    CommonProperties | Bit(LP_Size) | Bit(LP_SecondarySize) | Bit(LP_Chance),
	    CommonProperties | Bit(LP_Size) | Bit(LP_SecondarySize) | Bit(LP_Interval),
	    CommonProperties | Bit(LP_Scale),
	};

	// The negated comparison also sends NaN to 1, where `value < 1` would let it through to the
	// int conversion. Fractions are cut off: -5 gives 1, 10.9 gives 10 and 5000 gives 1024.
	int ClampSize(double value)
	{
		if (!(value >= 1)) return 1;
		return value > 1024 ? 1024 : int(value);
	}

	void SetFlag(FLightDefaults &def, uint32_t flag, bool on)
	{
		if (on)
			def.flags |= flag;
		else
			def.flags &= ~flag;
	}
} // namespace

// Fills args[0] to args[2] from three fractions of full intensity, cutting off rather than
// rounding: 0.5 becomes 127.5 and is stored as 127.
void GLDefsReader::ParseColor(FLightDefaults &def)
{
	for (int i = 0; i < 3; i++)
	{
		sc.MustGetFloat();
		const float value = float(sc.Float) * 255.f;
		// Not a number is 0, like anything below.
		def.args[i] = value >= 255.f ? 255 : !(value > 0.f) ? 0 : int(value);
	}
}

// Reads the name and then the properties until braceDepth falls back to its value before the
// block, so nested braces are tolerated as long as they balance. args[3] holds the size and
// args[4] the secondary size.
void GLDefsReader::ReadLight(int kind)
{
	// Owned here until it is registered: a script error may end the block anywhere.
	auto owned = std::make_unique<FLightDefaults>();
	FLightDefaults *def = owned.get();
	sc.MustGetString();
	def->name = FName(sc.TokenText);
	def->type = kind;
	sc.MustGetString();
	if (!sc.CurrentEquals("{"))
	{
		sc.ScriptError("Expected '{'.\n");
		return;
	}
	const int outer = braceDepth;
	braceDepth++;
	while (braceDepth > outer)
	{
		if (!sc.GetString())
			sc.ScriptError("Unexpected end of lump inside light '%s'.", def->name.GetChars());
		const int property = sc.FindInTable(LightProperties);
		// The negative test must come first, since Bit cannot shift by -1. A known word that this
		// kind does not take is reported like an unknown one.
		if (property < 0 || !(AcceptedProperties[kind] & Bit(property)))
		{
			sc.ScriptError("Unknown tag: %s\n", sc.TokenText);
			continue;
		}
		switch (property)
		{
		case LP_Color:
			ParseColor(*def);
			break;
		case LP_Size:
			sc.MustGetNumber();
			def->args[3] = ClampSize(sc.Number);
			break;
		case LP_SecondarySize:
			sc.MustGetNumber();
			def->args[4] = ClampSize(sc.Number);
			break;
		// The second number goes to pos[2] and the third to pos[1], so `offset 1 2 3` is stored as
		// {1, 3, 2}.
		case LP_Offset:
			sc.MustGetFloat();
			def->pos[0] = sc.Float;
			sc.MustGetFloat();
			def->pos[2] = sc.Float;
			sc.MustGetFloat();
			def->pos[1] = sc.Float;
			break;
		// Chance shares `param` with the interval; no kind accepts both, so they cannot overwrite
		// each other. 0.25 is stored as 90.
		case LP_Chance:
			sc.MustGetFloat();
			def->param = sc.Float * 360.0;
			break;
		case LP_Interval:
			sc.MustGetFloat();
			// Kind 1 scales by 35 in single precision, so 2 becomes 70; kind 3, the other one that
			// accepts an interval, scales by 360, so 0.5 becomes 180.
			def->param = kind == 1 ? double(float(sc.Float) * 35.f) : sc.Float * 360.0;
			break;
		case LP_Scale:
			sc.MustGetFloat();
			// Scale uses the size slot: 0.5 gives 127, and 0 still gives 1 because of the clamp.
			def->args[3] = ClampSize(std::trunc(sc.Float * 255.0));
			break;
		case LP_OpenBrace:
			braceDepth++;
			break;
		case LP_CloseBrace:
			braceDepth--;
			break;
		case LP_Halo:
			// The number is consumed and dropped; left unread, it would be taken for the next
			// property.
			sc.MustGetNumber();
			break;
		case LP_Attenuate:
			sc.MustGetNumber();
			// The setting is kept twice, as flag 0x8 and as its own field, and both must change
			// together.
			SetFlag(*def, 0x8, sc.Number != 0);
			def->attenuate = sc.Number != 0 ? 1 : 0;
			break;
		case LP_Spot:
			sc.MustGetFloat();
			def->spotinner = sc.Float;
			sc.MustGetFloat();
			def->spotouter = sc.Float;
			def->flags |= 0x40;
			break;
		default:
		{
			// The integer switches, one flag bit each.
			static const std::pair<int, uint32_t> switches[] = {
			    {LP_Subtractive, 0x1},      {LP_Additive, 0x2},     {LP_DontLightSelf, 0x4},
			    {LP_DontLightActors, 0x20}, {LP_NoShadowMap, 0x10}, {LP_DontLightOthers, 0x80},
			    {LP_DontLightMap, 0x100},   {LP_Trace, 0x200}};
			sc.MustGetNumber();
			// What reaches this point has passed the kind's mask, so the property is one of the
			// table's. A value of 0 clears the bit again, so the last mention in a block wins.
			for (const auto &[p, flag] : switches)
				if (p == property) SetFlag(*def, flag, sc.Number != 0);
			break;
		}
		}
	}
	// For kinds 1 to 3 this leaves args[3] no larger than args[4]: size 64 with secondary size 32
	// is stored as 32 and 64. `swapped` records the exchange for kinds 1 and 2 but not for kind 3.
	// It has to wait for the end of the block, as the sizes may come in either order.
	if (kind >= 1 && kind <= 3 && def->args[4] < def->args[3])
	{
		std::swap(def->args[3], def->args[4]);
		def->swapped = kind != 3;
	}
	RegisterLightDefinition(owned.release(), sizeFactor);
}

void GLDefsReader::ReadObject()
{
	sc.MustGetString();
	const FName className(sc.TokenText);
	// An unknown class only earns a warning. The block is still read and its bindings stored by
	// name, and BindActorLights looks the class up again.
	if (FindActorClass(sc.TokenText) == nullptr)
		sc.ScriptMessage("Warning: dynamic lights attached to non-existent actor %s\n", sc.TokenText);
	sc.MustGetString();
	if (!sc.CurrentEquals("{"))
	{
		sc.ScriptError("Expected '{'.\n");
		return;
	}
	const int outer = braceDepth;
	braceDepth++;
	while (braceDepth > outer)
	{
		if (!sc.GetString())
			sc.ScriptError("Unexpected end of lump inside object '%s'.", className.GetChars());
		const int property = sc.FindInTable(LightProperties);
		if (property == LP_OpenBrace)
			braceDepth++;
		else if (property == LP_CloseBrace)
			braceDepth--;
		else if (property == LP_Frame)
			ReadFrame(className);
		else
			sc.ScriptError("Unknown tag: %s\n", sc.TokenText);
	}
}

void GLDefsReader::ReadFrame(FName className)
{
	sc.MustGetString();
	// Nine zeroed bytes keep a name of the full eight characters terminated. Upper case makes
	// spellings that differ only in case share one binding and lets BindActorLights subtract 'A'.
	char frame[9] = {};
	if (strlen(sc.TokenText) > 8) sc.ScriptError("Name longer than 8 characters: %s\n", sc.TokenText);
	for (int i = 0; i < 8 && sc.TokenText[i] != 0; i++)
		frame[i] = char(toupper(static_cast<unsigned char>(sc.TokenText[i])));
	sc.MustGetString();
	if (!sc.CurrentEquals("{"))
	{
		sc.ScriptError("Expected '{'.\n");
		return;
	}
	const int outer = braceDepth;
	braceDepth++;
	while (braceDepth > outer)
	{
		if (!sc.GetString()) sc.ScriptError("Unexpected end of lump inside frame '%s'.", frame);
		const int property = sc.FindInTable(LightProperties);
		if (property == LP_OpenBrace)
		{
			braceDepth++;
		}
		else if (property == LP_CloseBrace)
		{
			braceDepth--;
		}
		else if (property == LP_Light)
		{
			sc.MustGetString();
			const FName light(sc.TokenText);
			// The separator keeps the pairs apart: without it, class "AB" with frame "C" and class
			// "A" with frame "BC" would give the same key.
			const std::string key = std::string(className.GetChars()) + '\n' + frame;
			// The list size before the push is the index the new binding will get. For a known
			// class and frame the old index comes back, so a later light replaces the earlier name
			// in place.
			const auto [place, fresh] = frameBindings->places.try_emplace(key, frameBindings->list.Size());
			if (fresh)
			{
				LightFrameBinding binding;
				memcpy(binding.frame, frame, sizeof(frame));
				binding.className = className;
				frameBindings->list.Push(binding);
			}
			frameBindings->list[place->second].lightName = light;
		}
		else
		{
			sc.ScriptError("Unknown tag: %s\n", sc.TokenText);
		}
	}
}

// Turns the stored names into associations. A binding whose class or light cannot be found is
// skipped without a message, so this has to run after the definitions it refers to are registered.
void BindActorLights(const LightFrameBindings &bindings)
{
	PClassInfo *dehackedPickup = FindActorClass("DehackedPickup");
	for (const LightFrameBinding &b : bindings.list)
	{
		PClassInfo *cls = FindActorClass(b.className.GetChars());
		if (cls == nullptr) continue;
		// A DeHackEd pickup stands in for the item it was made from and shows its frames.
		PClassInfo *replacement = cls->GetReplacement(nullptr, false);
		if (replacement != nullptr && replacement != cls && dehackedPickup != nullptr &&
		    replacement->IsDescendantOf(dehackedPickup))
			cls = replacement;
		FLightAssociation a;
		a.def = FindLightDefinition(b.lightName);
		if (a.def == nullptr) continue;
		a.sprite = FindOrAddSprite(b.frame, false);
		const size_t length = strlen(b.frame);
		// A five-character name, or one with '0' in sixth place, selects the frame by its fifth
		// character: "ABCDA" gives 0 and "ABCDB0" gives 1. Others, such as "ABCD" or "ABCDB1",
		// give -1.
		a.frame = length == 5 || (length >= 6 && b.frame[5] == '0') ? b.frame[4] - 'A' : -1;
		ClassLightAssociations(cls->TypeName, true)->Push(a);
	}
}
