// The DECALDEF reader and the library's look-ups. Names and numbers are found through hash
// indexes and a redefinition redirects only the nodes known to link to the old one, so neither
// the order of the definitions nor their number makes reading or look-ups slow.
#include "simulation/world/decallibrary.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "simulation/records/actor.h"
#include "simulation/records/dthinker.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/terrain.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "framework/utility/narrowing.h"
#include "framework/textures/palette.h"
#include "framework/textures/translationtables.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"
#include "framework/filesystem/textlumps.h"

// Reads DECALDEF text into one shared decal library and answers look-ups by name or number. A
// reader turns scanner tokens into nodes, animators and colour ramps, and AddDecal enters a node
// into the name, number and back-link tables, replacing an older node of the same name. Look-ups
// go through Resolve, which follows groups by random choice until it reaches a template. A full
// read clears the library, reads the lumps in turn and only then turns the names held by actor
// classes into nodes. The world service at the end reaches the library, the terrain table and the
// line specials.
FDecalLibrary DecalLibrary;
// Reading draws from this generator too: a `lowerdecal` that names a group is resolved while the
// text is parsed.
FNamedRNG pr_decalchoice("DecalChoice");

namespace
{
	// A group may come to contain itself through redefinitions; resolving gives up this deep.
	constexpr int MaxResolveDepth = 32;

	// Groups pick a member until a template comes up; a loop of groups gives up after a while
	// instead of recursing.
	const FDecalTemplate *Resolve(const FDecalBase *node)
	{
		for (int depth = 0; node != nullptr && depth < MaxResolveDepth; depth++)
		{
			if (auto *group = dynamic_cast<const FDecalGroup *>(node))
			{
				// Each group on the way draws its own random byte, so a group nested in a group
				// costs two draws.
				const FDecalChoice *choice = group->ChoiceFor(uint8_t(pr_decalchoice.GenRand32() & 255));
				// A group without choices yields null here, which ends the loop with no decal.
				node = choice != nullptr ? choice->Member : nullptr;
				continue;
			}
			return node->GetDecal();
		}
		return nullptr;
	}

	// There are 35 tics to a second, so a value of 2 becomes 70.
	int32_t SecondsToTics(double seconds)
	{
		return ClampToInt(seconds * 35);
	}

	// Zero and negative scales come out as 1/256. The result is never below that, which lets
	// ReadStretcher use -1 for a goal that was not given.
	double ClampScale(double value)
	{
		return value < 1.0 / 256 ? 1.0 / 256 : value > 256 ? 256 : value;
	}

	uint32_t ReadColor(FScriptScanner &sc)
	{
		sc.MustGetString();
		// The top byte is cleared because GetColorTranslation compares whole values and would
		// otherwise not recognise an equal pair of colours.
		return uint32_t(V_ColorFromString(sc.TokenText)) & 0xffffff;
	}

	// With no palette loaded every colour maps to entry 1, so definitions can still be read.
	int NearestPaletteIndex(int r, int g, int b)
	{
		return GamePalette.Loaded ? FindNearestColor(GamePalette.BaseColors, r, g, b, 1, 256) : 1;
	}

	// A minus sign counts as numeric, so "-5" is taken for a number and meets the range check of
	// ReadDecalID instead of being put back as the next token. An empty token is not numeric.
	bool IsNumericToken(const char *text)
	{
		if (*text == 0) return false;
		for (; *text != 0; text++)
			if (!((*text >= '0' && *text <= '9') || *text == '-')) return false;
		return true;
	}
} // namespace

// When `to` is a group, one member is picked now and kept; the template does not follow the group
// afterwards.
void FDecalTemplate::ReplaceReference(FDecalBase *from, FDecalBase *to)
{
	if (LowerDecal == from) LowerDecal = to != nullptr ? Resolve(to) : nullptr;
}

// Only the choice records belong to the group. The members are nodes of the library, which
// FreeDefinitions deletes.
FDecalGroup::~FDecalGroup()
{
	while (Choices != nullptr)
	{
		FDecalChoice *next = Choices->Next;
		delete Choices;
		Choices = next;
	}
}

// A member may be listed more than once, so the walk goes on after a match. Weights and thresholds
// belong to the choice and stay as they are.
void FDecalGroup::ReplaceReference(FDecalBase *from, FDecalBase *to)
{
	for (FDecalChoice *c = Choices; c != nullptr; c = c->Next)
		if (c->Member == from) c->Member = to;
}

void FDecalGroup::AddChoice(FDecalBase *member, uint16_t weight)
{
	if (weight == 0) return;
	FDecalChoice **link = &Choices;
	// Stops at the first weight that is not smaller, so a new member goes in front of those with
	// an equal weight.
	while (*link != nullptr && (*link)->Weight < weight)
		link = &(*link)->Next;
	*link = new FDecalChoice{*link, weight, 0, member};

	// Every insertion changes the total, so all thresholds are computed anew. Weights 1 and 3 give
	// a total of 4: the first threshold is 255 * 0.25 cut to 63, the last is 255. Bytes 0 to 63
	// then pick the first member and 64 to 255 the second, which is 64 and 192 of 256 values.
	uint32_t total = 0;
	for (FDecalChoice *c = Choices; c != nullptr; c = c->Next)
		total += c->Weight;
	const double step = 1.0 / total;
	double running = 0;
	for (FDecalChoice *c = Choices; c != nullptr; c = c->Next)
	{
		running += c->Weight * step;
		// The last threshold is set outright rather than computed, since a rounding error in the
		// running sum could leave it at 254 and byte 255 would then pick nothing.
		c->Threshold = c->Next == nullptr ? 255 : uint8_t(255 * running);
	}
}

const FDecalChoice *FDecalGroup::ChoiceFor(uint8_t r) const
{
	// Thresholds never fall along the list, so the first one that reaches the byte marks its
	// share. Only an empty group falls through to null.
	for (const FDecalChoice *c = Choices; c != nullptr; c = c->Next)
		if (c->Threshold >= r) return c;
	return nullptr;
}

const FDecalTemplate *FDecalGroup::GetDecal() const
{
	return Resolve(this);
}

// The ramp rows and the translation table must be emptied together: row numbers start again at 0
// after this, and the ids are made from them.
void FDecalLibrary::Clear()
{
	FreeDefinitions();
	::Translations.ClearTable(TRANSLATION_Decals);
}

void FDecalLibrary::FreeDefinitions()
{
	for (FDecalAnimator *anim : Animators)
		delete anim;
	Animators.Clear();
	// These are second pointers to animators just deleted through Animators, so they are dropped
	// without another delete.
	CombinerMembers.Clear();
	TranslationStore.Clear();
	for (FDecalBase *node : Nodes)
		delete node;
	Nodes.Clear();
	while (Translations != nullptr)
	{
		FDecalTranslation *next = Translations->Next;
		delete Translations;
		Translations = next;
	}
	// The three maps only point at nodes that are gone by now and own none of them.
	ByName.clear();
	ByNum.clear();
	Referrers.clear();
}

FDecalBase *FDecalLibrary::FindNode(FName name) const
{
	auto it = ByName.find(name.GetIndex());
	return it != ByName.end() ? it->second : nullptr;
}

// A group is resolved anew on each call, so two calls with one name may return different
// templates. Callers that need the group itself use FindNode.
const FDecalTemplate *FDecalLibrary::GetDecalByName(const char *name) const
{
	if (name == nullptr) return nullptr;
	const FName fname(name, true);
	if (fname == NAME_None) return nullptr;
	return Resolve(FindNode(fname));
}

const FDecalTemplate *FDecalLibrary::GetDecalByNum(uint16_t id) const
{
	// 0 stands for "no number" and is never entered in ByNum.
	if (id == 0) return nullptr;
	auto it = ByNum.find(id);
	return it != ByNum.end() ? Resolve(it->second) : nullptr;
}

// The search runs backwards, so the latest of several animators with one name wins. The older ones
// stay in the list, and decals or combiners that already point at them keep them.
FDecalAnimator *FDecalLibrary::FindAnimator(FName name) const
{
	for (unsigned i = Animators.Size(); i-- > 0;)
		if (Animators[i]->Name == name) return Animators[i];
	return nullptr;
}

// A group that lists a member twice is entered twice; Unlink removes all such entries at once.
void FDecalLibrary::Link(FDecalBase *from, FDecalBase *to)
{
	if (to != nullptr) Referrers[to].Push(from);
}

void FDecalLibrary::Unlink(FDecalBase *from, FDecalBase *to)
{
	auto it = Referrers.find(to);
	if (it == Referrers.end()) return;
	TDynArray<FDecalBase *> &list = it->second;
	// Going from the end keeps the indices still to be visited valid while entries are deleted.
	for (unsigned i = list.Size(); i-- > 0;)
		if (list[i] == from) list.Delete(i);
}

// Takes ownership of the node. A new name is appended; a known name replaces the old node, whose
// referrers, classes and slot pass to the new one before it is deleted. The caller must have
// linked the node to its members or lower decal already.
void FDecalLibrary::AddDecal(FDecalBase *node)
{
	// The number is set aside and given back at the end, so the node carries an ID only while
	// ByNum points to it.
	const uint16_t id = node->ID;
	node->ID = 0;

	auto found = ByName.find(node->Name.GetIndex());
	if (found == ByName.end())
	{
		node->Slot = Nodes.Size();
		Nodes.Push(node);
		ByName.emplace(node->Name.GetIndex(), node);
	}
	else
	{
		FDecalBase *old = found->second;
		auto refs = Referrers.find(old);
		if (refs != Referrers.end())
		{
			// The list is moved out and its entry erased first, because Link adds to Referrers
			// inside the loop. The new node can be in the list itself: a group that names its own
			// predecessor as a member is redirected to itself, a loop that Resolve cuts off by
			// depth.
			TDynArray<FDecalBase *> list = std::move(refs->second);
			Referrers.erase(refs);
			for (FDecalBase *referrer : list)
			{
				referrer->ReplaceReference(old, node);
				// A lower decal names a template: a group put in its place stands for a member.
				if (auto *tmpl = dynamic_cast<FDecalTemplate *>(referrer))
					Link(referrer, const_cast<FDecalTemplate *>(tmpl->LowerDecal));
				else
					Link(referrer, node);
			}
		}
		// The old node goes away: it no longer links to anything.
		if (auto *group = dynamic_cast<FDecalGroup *>(old))
			for (FDecalChoice *c = group->Choices; c != nullptr; c = c->Next)
				Unlink(old, c->Member);
		else if (auto *tmpl = dynamic_cast<FDecalTemplate *>(old))
			Unlink(old, const_cast<FDecalTemplate *>(tmpl->LowerDecal));
		// Classes hold a direct pointer to the old node in their defaults and must be moved over
		// before it is deleted. The list is handed on so that a further redefinition finds them
		// again.
		for (PClassInfo *cls : old->UserClasses)
			reinterpret_cast<AActor *>(cls->Defaults)->DecalGenerator = node;
		node->UserClasses = old->UserClasses;
		node->Slot = old->Slot;
		Nodes[node->Slot] = node;
		found->second = node;
		// This must precede the number check below. If the new node uses the same number, ByNum
		// would otherwise still lead to the deleted node, and clearing the holder's ID would write
		// to freed memory.
		if (old->ID != 0) ByNum.erase(old->ID);
		delete old;
	}

	if (id != 0)
	{
		auto holder = ByNum.find(id);
		if (holder != ByNum.end())
		{
			// The previous holder loses its number but stays reachable by name. If A has 5 and B
			// then claims 5, A's ID becomes 0, so a later redefinition of A does not erase B's
			// entry.
			holder->second->ID = 0;
			holder->second = node;
		}
		else
		{
			ByNum.emplace(id, node);
		}
		node->ID = id;
	}
}

// Returns the id of the ramp between two colours, building it on first use. Each pair of colours
// gets one row of 256 palette indices, and the limit of 65536 bytes allows 256 rows.
uint32_t FDecalLibrary::GetColorTranslation(uint32_t start, uint32_t end)
{
	for (FDecalTranslation *t = Translations; t != nullptr; t = t->Next)
		if (t->StartColor == start && t->EndColor == end) return t->ID;

	// The record is listed before the limit is checked, so a pair that found no room is remembered
	// with ID 0 and the message comes once for that pair.
	auto *record = new FDecalTranslation{start, end, Translations, 0};
	Translations = record;
	if (TranslationStore.Size() >= MaxTranslationBytes)
	{
		Printf("Too many decal translations defined\n");
		return 0;
	}
	const uint32_t row = TranslationStore.Size() / 256;
	uint8_t ramp[256];
	// Channels are fixed-point numbers with 24 fraction bits. From 0 to 255 the step is exactly
	// 1.0, so entry 1 gets 0, entry 2 gets 1 and entry 255 gets 254.
	int64_t channel[3], step[3];
	for (int c = 0; c < 3; c++)
	{
		const int shift = 16 - 8 * c;
		const int64_t a = (start >> shift) & 255, b = (end >> shift) & 255;
		channel[c] = a << 24;
		step[c] = ((b - a) << 24) / 255;
	}
	for (int i = 1; i < 256; i++)
	{
		ramp[i] =
		    uint8_t(NearestPaletteIndex(int(channel[0] >> 24), int(channel[1] >> 24), int(channel[2] >> 24)));
		for (int c = 0; c < 3; c++)
			channel[c] += step[c];
	}
	// The loop starts at 1, so entry 0 takes the start colour as well.
	ramp[0] = ramp[1];
	for (uint8_t entry : ramp)
		TranslationStore.Push(entry);
	// The third ramp, row 2, gets 0x50002. A stored ramp thus never has the id 0, which is also
	// the value a template without `colors` keeps.
	record->ID = 0x50000 | row;
	// The renderers find a decal's colours through the translation tables, so the row goes into
	// table 5 under the same id.
	FColorRemap remap;
	for (int i = 0; i < 256; i++)
	{
		remap.Remap[i] = ramp[i];
		remap.Palette[i] = GamePalette.BaseColors[ramp[i]] | 0xFF000000u;
	}
	::Translations.UpdateTranslation(int32_t(record->ID), &remap);
	return record->ID;
}

namespace
{
	// The number is optional: any other token, normally the opening brace, is put back for
	// ReadHeader and 0 is returned.
	uint16_t ReadDecalID(FScriptScanner &sc)
	{
		sc.MustGetString();
		if (!IsNumericToken(sc.TokenText))
		{
			sc.UnGet();
			return 0;
		}
		const unsigned long long id = strtoull(sc.TokenText, nullptr, 10);
		// strtoull turns "-5" into a huge unsigned value and limits overlong numbers to its
		// maximum, so both fail the upper bound.
		if (id < 1 || id > 65535) sc.ScriptError("Decal ID must be between 1 and 65535");
		return uint16_t(id);
	}

	// Textures come first; a plain lump of that name is the fallback, and -1 means neither was
	// found.
	int FindDecalPicture(const char *name)
	{
		const int tex = TextureService->CheckForTexture(name, 0, 1);
		if (tex >= 0) return tex;
		const int lump = fileSystem.CheckNumForName(name, 15);
		return lump >= 0 ? TextureService->FindForLump(lump) : -1;
	}
} // namespace

// Parses one DECALDEF text. A definition enters the library once its closing brace is read, so
// later statements, even in a later lump, can name it. The reader keeps references, so library and
// scanner must outlive it.
class FDecalReader
{
public:
	FDecalReader(FDecalLibrary &lib, FScriptScanner &sc) : Lib(lib), Sc(sc) {}

	void ReadLump()
	{
		// The case numbers below are positions in this table; a new keyword must keep the two in
		// step.
		static const char *const keywords[] = {"decal",  "decalgroup",   "generator", "fader", "stretcher",
		                                       "slider", "colorchanger", "combiner",  nullptr};
		while (Sc.GetString())
		{
			switch (Sc.FindInTable(keywords))
			{
			case 0:
				ReadDecal();
				break;
			case 1:
				ReadGroup();
				break;
			case 2:
				ReadGenerator();
				break;
			case 3:
				ReadFader();
				break;
			case 4:
				ReadStretcher();
				break;
			case 5:
				ReadSlider();
				break;
			case 6:
				ReadColorChanger();
				break;
			case 7:
				ReadCombiner();
				break;
			default:
				Sc.ScriptError("Unknown decaldef keyword '%s'", Sc.TokenText);
			}
		}
	}

private:
	FDecalLibrary &Lib;
	FScriptScanner &Sc;

	// The name, the optional number and the opening brace of a definition.
	FName ReadHeader(uint16_t &id)
	{
		Sc.MustGetString();
		const FName name(Sc.TokenText);
		id = ReadDecalID(Sc);
		Sc.MustGetStringName("{");
		return name;
	}

	void ReadDecal()
	{
		// The order of this table fixes the case numbers. Properties take effect as they are read,
		// so of several that set the render style the last one stays.
		static const char *const props[] = {
		    "x-scale", "y-scale", "pic",         "solid",       "add",         "translucent",
		    "flipx",   "flipy",   "randomflipx", "randomflipy", "fullbright",  "fuzzy",
		    "shade",   "colors",  "animator",    "lowerdecal",  "opaqueblood", nullptr};
		uint16_t id;
		auto *decal = new FDecalTemplate;
		try
		{
			decal->Name = ReadHeader(id);
			for (;;)
			{
				Sc.MustGetString();
				if (Sc.CurrentEquals("}")) break;
				switch (Sc.MustFindInTable(props))
				{
				case 0:
					Sc.MustGetFloat();
					decal->ScaleX = ClampScale(Sc.Float);
					break;
				case 1:
					Sc.MustGetFloat();
					decal->ScaleY = ClampScale(Sc.Float);
					break;
				case 2:
					Sc.MustGetString();
					decal->PicNum = FindDecalPicture(Sc.TokenText);
					break;
				case 3:
					decal->RenderStyle = {1, 2, 3, 2};
					break;
				case 4:
					Sc.MustGetFloat();
					decal->Alpha = Sc.Float;
					decal->RenderStyle = {1, 2, 1, 0};
					break;
				case 5:
					Sc.MustGetFloat();
					decal->Alpha = Sc.Float;
					decal->RenderStyle = {1, 2, 3, 0};
					break;
				case 6:
					decal->RenderFlags |= DECAL_FlipX;
					break;
				case 7:
					decal->RenderFlags |= DECAL_FlipY;
					break;
				case 8:
					decal->RenderFlags |= DECAL_RandomFlipX;
					break;
				case 9:
					decal->RenderFlags |= DECAL_RandomFlipY;
					break;
				case 10:
					decal->RenderFlags |= DECAL_FullBright;
					break;
				case 11:
					decal->RenderStyle = {4, 2, 3, 0};
					break;
				case 12:
				{
					Sc.MustGetString();
					uint32_t color = strcasecmp(Sc.TokenText, "BloodDefault") == 0
					                     ? gameinfo.defaultbloodcolor & 0xffffff
					                     : uint32_t(V_ColorFromString(Sc.TokenText)) & 0xffffff;
					const int index = NearestPaletteIndex(int((color >> 16) & 255), int((color >> 8) & 255),
					                                      int(color & 255));
					// The colour fills the low 24 bits and the palette index the top byte:
					// 0xFF0000 with index 0x2F is stored as 0x2FFF0000. The index is made unsigned
					// first so that values from 128 up do not shift into a sign bit.
					decal->ShadeColor = color | uint32_t(index) << 24;
					decal->RenderStyle = {1, 2, 3, 12};
					break;
				}
				case 13:
				{
					// Two separate statements fix the order of start and end colour; as arguments
					// of one call they could be read in either order.
					const uint32_t a = ReadColor(Sc);
					const uint32_t b = ReadColor(Sc);
					decal->Translation = Lib.GetColorTranslation(a, b);
					break;
				}
				case 14:
				{
					Sc.MustGetString();
					FDecalAnimator *anim = Lib.FindAnimator(FName(Sc.TokenText));
					if (anim == nullptr)
						Sc.ScriptMessage("Unable to find animator %s", Sc.TokenText);
					else
						decal->Animator = anim;
					break;
				}
				case 15:
				{
					Sc.MustGetString();
					FDecalBase *node = Lib.FindNode(FName(Sc.TokenText, true));
					// A group is resolved here, once, so every decal placed from this template has
					// the same lower decal. An unknown name leaves none.
					decal->LowerDecal = node != nullptr ? Resolve(node) : nullptr;
					break;
				}
				case 16:
					decal->RenderStyle = {1, 2, 3, 2};
					decal->bOpaqueBlood = true;
					break;
				}
			}
		}
		catch (...)
		{
			// The library does not own the half-read decal yet, so it is freed here before the
			// exception goes on.
			delete decal;
			throw;
		}
		decal->ID = id;
		// Linking comes before AddDecal so that a decal naming its own predecessor as lower decal
		// is among the referrers that get redirected.
		Lib.Link(decal, const_cast<FDecalTemplate *>(decal->LowerDecal));
		Lib.AddDecal(decal);
	}

	void ReadGroup()
	{
		uint16_t id;
		auto *group = new FDecalGroup;
		try
		{
			group->Name = ReadHeader(id);
			for (;;)
			{
				Sc.MustGetString();
				if (Sc.CurrentEquals("}")) break;
				FDecalBase *member = Lib.FindNode(FName(Sc.TokenText, true));
				// Members must be defined before the group that lists them.
				if (member == nullptr) Sc.ScriptError("%s has not been defined", Sc.TokenText);
				Sc.MustGetNumber();
				group->AddChoice(member, uint16_t(uint32_t(Sc.Number)));
			}
		}
		catch (...)
		{
			delete group;
			throw;
		}
		group->ID = id;
		// Links are made from the finished list: a member dropped for its weight of 0 gets none,
		// and a read that throws leaves no link to the deleted group.
		for (FDecalChoice *c = group->Choices; c != nullptr; c = c->Next)
			Lib.Link(group, c->Member);
		Lib.AddDecal(group);
	}

	void ReadGenerator()
	{
		Sc.MustGetString();
		bool optional = false;
		if (strcasecmp(Sc.TokenText, "optional") == 0)
		{
			optional = true;
			Sc.MustGetString();
		}
		PClassInfo *cls = PClassInfo::FindClass(Sc.TokenText);
		const bool isActor = cls != nullptr && cls->IsDescendantOf(NAME_Actor) && cls->Defaults != nullptr;
		// The name is copied because reading the next token replaces TokenText.
		const FString className = Sc.TokenText;
		// The decal name is read even when the class is unknown. An optional statement that is
		// skipped would otherwise leave it behind, and ReadLump would take it for a keyword.
		Sc.MustGetString();
		if (!isActor)
		{
			if (!optional) Sc.ScriptError("%s is not an actor.", className.GetText());
			return;
		}
		auto *defaults = reinterpret_cast<AActor *>(cls->Defaults);
		if (strcasecmp(Sc.TokenText, "None") == 0)
		{
			defaults->DecalGenerator = nullptr;
			return;
		}
		FDecalBase *node = Lib.FindNode(FName(Sc.TokenText, true));
		if (node == nullptr)
		{
			if (!optional) Sc.ScriptError("%s has not been defined.", Sc.TokenText);
			defaults->DecalGenerator = nullptr;
			return;
		}
		// The node is stored unresolved, so a class that names a group keeps the group, and
		// UserClasses lets AddDecal redirect the class later.
		defaults->DecalGenerator = node;
		node->UserClasses.Push(cls);
	}

	// An animator block: each parameter name of the table followed by its value.
	template <class Store>
	void ReadParameters(const char *const *params, const char *unknownMessage, Store store)
	{
		Sc.MustGetStringName("{");
		for (;;)
		{
			Sc.MustGetString();
			if (Sc.CurrentEquals("}")) break;
			const int which = Sc.FindInTable(params);
			if (which < 0) Sc.ScriptError(unknownMessage, Sc.TokenText);
			// The callback must read the value itself; a value left unread would be taken for the
			// next parameter name.
			store(which);
		}
	}

	FName ReadAnimatorName()
	{
		Sc.MustGetString();
		return FName(Sc.TokenText);
	}

	// Hands the animator over to the library, which deletes it in FreeDefinitions.
	void AddAnimator(FDecalAnimator *anim, FName name)
	{
		anim->Name = name;
		Lib.Animators.Push(anim);
	}

	void ReadFader()
	{
		static const char *const params[] = {"DecayStart", "DecayTime", nullptr};
		const FName name = ReadAnimatorName();
		int32_t values[2] = {0, 0};
		ReadParameters(params, "Unknown fader parameter '%s'",
		               [&](int which)
		               {
			               Sc.MustGetFloat();
			               values[which] = SecondsToTics(Sc.Float);
		               });
		// The object is created only after the block has been read, so an error in the block
		// leaves nothing to free.
		auto *anim = new FDecalFaderAnim;
		anim->DecayStart = values[0];
		anim->DecayTime = values[1];
		AddAnimator(anim, name);
	}

	void ReadStretcher()
	{
		static const char *const params[] = {"StretchStart", "StretchTime", "GoalX", "GoalY", nullptr};
		const FName name = ReadAnimatorName();
		int32_t start = 0, time = 0;
		double goalX = -1, goalY = -1;
		ReadParameters(params, "Unknown stretcher parameter '%s'",
		               [&](int which)
		               {
			               Sc.MustGetFloat();
			               if (which == 0) start = SecondsToTics(Sc.Float);
			               if (which == 1) time = SecondsToTics(Sc.Float);
			               if (which == 2) goalX = ClampScale(Sc.Float);
			               if (which == 3) goalY = ClampScale(Sc.Float);
		               });
		// Without a goal there is nothing to stretch and no animator is entered. A decal that
		// names it finds an earlier one of that name or gets the message.
		if (goalX < 0 && goalY < 0) return;
		auto *anim = new FDecalStretcherAnim;
		anim->StretchStart = start;
		anim->StretchTime = time;
		anim->GoalX = goalX;
		anim->GoalY = goalY;
		AddAnimator(anim, name);
	}

	void ReadSlider()
	{
		static const char *const params[] = {"SlideStart", "SlideTime", "DistX", "DistY", nullptr};
		const FName name = ReadAnimatorName();
		int32_t start = 0, time = 0;
		double distY = 0;
		ReadParameters(params, "Unknown slider parameter '%s'",
		               [&](int which)
		               {
			               Sc.MustGetFloat();
			               if (which == 0) start = SecondsToTics(Sc.Float);
			               if (which == 1) time = SecondsToTics(Sc.Float);
			               // The value has already been read and is dropped, so parsing goes on
			               // with the next parameter.
			               if (which == 2)
				               Printf("DistX in slider decal %s is unsupported\n", name.GetChars());
			               if (which == 3) distY = Sc.Float;
		               });
		if (distY == 0) return;
		auto *anim = new FDecalSliderAnim;
		anim->SlideStart = start;
		anim->SlideTime = time;
		anim->DistY = distY;
		AddAnimator(anim, name);
	}

	void ReadColorChanger()
	{
		static const char *const params[] = {"FadeStart", "FadeTime", "Color", nullptr};
		const FName name = ReadAnimatorName();
		int32_t start = 0, time = 0;
		uint32_t color = 0;
		ReadParameters(params, "Unknown color changer parameter '%s'",
		               [&](int which)
		               {
			               if (which == 2)
			               {
				               // A colour is a string, so this branch must return before the
				               // number is read below.
				               color = ReadColor(Sc);
				               return;
			               }
			               Sc.MustGetFloat();
			               (which == 0 ? start : time) = SecondsToTics(Sc.Float);
		               });
		auto *anim = new FDecalColorerAnim;
		anim->FadeStart = start;
		anim->FadeTime = time;
		anim->GoalColor = color;
		AddAnimator(anim, name);
	}

	void ReadCombiner()
	{
		const FName name = ReadAnimatorName();
		// The members are appended in one run, so a start and a count describe them: with 5
		// entries present, three names give the slice 5 to 7. Indices stay valid when the array
		// grows and moves, which pointers would not.
		const uint32_t first = Lib.CombinerMembers.Size();
		Sc.MustGetStringName("{");
		for (;;)
		{
			Sc.MustGetString();
			if (Sc.CurrentEquals("}")) break;
			// The combiner is added only at the end, so it cannot contain itself; its own name
			// finds an earlier animator.
			FDecalAnimator *member = Lib.FindAnimator(FName(Sc.TokenText, true));
			if (member == nullptr) Sc.ScriptError("Undefined animator %s", Sc.TokenText);
			Lib.CombinerMembers.Push(member);
		}
		const uint32_t count = Lib.CombinerMembers.Size() - first;
		if (count == 0) return;
		auto *anim = new FDecalCombinerAnim;
		anim->FirstAnimator = first;
		anim->NumAnimators = count;
		AddAnimator(anim, name);
	}
};

// Adds to what the library already holds: it neither clears first nor calls ResolveGenerators,
// unlike ReadAllDecals.
void FDecalLibrary::ReadDecals(const char *lumpname, const FString &text, int lumpnum)
{
	FScriptScanner sc;
	sc.OpenString(lumpname, text, lumpnum);
	FDecalReader(*this, sc).ReadLump();
}

void FDecalLibrary::ReadAllDecals()
{
	Clear();
	int lastlump = 0;
	int lump;
	// FindLump keeps its place in lastlump between calls. Definitions of a later lump replace
	// those of the same name from an earlier one.
	while ((lump = fileSystem.FindLump("DECALDEF", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		FDecalReader(*this, sc).ReadLump();
	}
	// This waits for the last lump, since a class may name a decal that any of them defines.
	ResolveGenerators();
}

void FDecalLibrary::ResolveGenerators()
{
	const uintptr_t names = uintptr_t(GNameTable.NumNames());
	for (PClassInfo *cls : AllActorClasses)
	{
		if (cls->Defaults == nullptr) continue;
		auto *defaults = reinterpret_cast<AActor *>(cls->Defaults);
		// The pointer field holds either a name index or a real node. A value below the number of
		// names is taken for an index: with 5000 names, 812 is looked up as a name, while a node's
		// address lies far above and is left alone. That keeps what `generator` statements set
		// during reading.
		const uintptr_t value = reinterpret_cast<uintptr_t>(defaults->DecalGenerator);
		// The node is kept unresolved so that groups still pick at use; a name without a
		// definition becomes null.
		if (value < names) defaults->DecalGenerator = FindNode(FName(ENamedName(value)));
	}
}

namespace
{
	// The world's answers the records cannot give: the decal library, the terrain table (by name
	// in savegames, so a save outlives a TERRAIN lump whose order changed) and the line specials
	// that scripts call as functions.
	class FWorldMechanicsService : public FThinkerWorldService
	{
	public:
		// The leading :: calls the global function; without it the method would call itself.
		int FindTerrain(FName name) override { return ::FindTerrain(name); }
		FName TerrainName(int index) override { return GetTerrainName(index); }
		int ExecuteSpecial(int special, DObject *activator, const int args[5]) override
		{
			if (CurrentLevel == nullptr) return 0;
			// A script may call from an object that is no actor; the special then runs without one.
			AActor *actor = activator != nullptr && activator->IsKindOf(RUNTIME_CLASS(AActor))
			                    ? static_cast<AActor *>(activator)
			                    : nullptr;
			// The special runs without a line and as if from the front side.
			return ::ExecuteSpecial(CurrentLevel, special, nullptr, actor, false, args[0], args[1], args[2],
			                        args[3], args[4]);
		}
		// Unlike GetDecalByName this returns the node itself, so a group stays a group.
		FDecalBase *FindDecal(const char *name) override
		{
			if (name == nullptr) return nullptr;
			const FName fname(name, true);
			return fname != NAME_None ? DecalLibrary.FindNode(fname) : nullptr;
		}
	};
	FWorldMechanicsService WorldMechanicsService;
} // namespace

void World_InstallMechanicsService()
{
	World_InstallService(WorldMechanicsService);
}
