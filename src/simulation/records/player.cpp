// The player records: storage, copy, tear-down, collector marking and the savegame form.
#include "simulation/records/player.h"

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/psprite.h"
#include "framework/scriptruntime/objects/serializer.h"

// The slots have static storage, so their addresses never change while the program runs. That lets
// IsPlayerSlot tell a layer's owner by comparing addresses alone.
player_t players[MAXPLAYERS];
void (*PlayerUserInfoSerializer)(FSerializer &arc, player_t &player) = nullptr;

AActor *WeaponNoChange()
{
	// The cast changes only the pointer's type, so the result serves for comparing and nothing
	// else. It is taken from SampleObject anew on each call.
	return reinterpret_cast<AActor *>(SampleObject);
}

// Has to run while SampleObject still holds the marker's address, because the comparison reads it
// afresh for each record. Only the global slots are cleared; a record kept elsewhere keeps its
// marker.
void DropWeaponNoChangeMarkers()
{
	for (player_t &player : players)
		if (player.PendingWeapon == WeaponNoChange()) player.PendingWeapon = nullptr;
}

// The class is looked up on each call and not cached, so the answer follows the classes registered
// at that moment.
PClassInfo *PlayerClassBase()
{
	PClassInfo *pawn = PClassInfo::FindClass("PlayerPawn");
	return pawn != nullptr ? pawn : RUNTIME_CLASS(AActor);
}

// Only the global records ever hold layers when they go, at program exit, when no object may be
// destroyed any more: the layers are cut loose and left to the collector, which frees what
// nothing reaches.
player_t::~player_t()
{
	for (DPSprite *layer = psprites; layer != nullptr;)
	{
		// Next is read before it is cleared, or the walk would stop after the first layer. Owner
		// is cleared because the layer can outlive this record and would otherwise point at
		// storage that is gone.
		DPSprite *next = layer->Next;
		layer->Next = nullptr;
		layer->Owner = nullptr;
		layer = next;
	}
	psprites = nullptr;
}

void player_t::DestroyPSprites()
{
	// The head is taken into a local and cleared first, so whatever runs inside Destroy finds the
	// record without layers. A layer put into the record during the walk joins a new list and is
	// not destroyed here.
	DPSprite *layer = psprites;
	psprites = nullptr;
	while (layer != nullptr)
	{
		DPSprite *next = layer->Next;
		layer->Next = nullptr;
		layer->Owner = nullptr; // already out of the list: nothing to unlink
		// A layer already destroyed when the walk comes to it is only unlinked.
		if (!layer->IsDestroyed()) layer->Destroy();
		layer = next;
	}
}

// With `moveLayers` the source must be a different record: moving a list onto itself would end
// with psprites null. Layers the target still holds are then dropped from it without being
// destroyed, so a caller that wants them gone calls DestroyPSprites first.
void player_t::CopyFrom(const player_t &source, bool moveLayers)
{
	DPSprite *const ownLayers = psprites;
	const FString userName = UserName;
	const int32_t userClass = UserPlayerClass;
	const FString subtitle = SubtitleText;
	const int32_t subtitleCounter = SubtitleCounter;

	// Fields are copied one by one, so a field added to the record needs a line here too, or the
	// target keeps its old value.
	mo = source.mo;
	playerstate = source.playerstate;
	cmd = source.cmd;
	original_cmd = source.original_cmd;
	original_oldbuttons = source.original_oldbuttons;
	cls = source.cls;
	DesiredFOV = source.DesiredFOV;
	FOV = source.FOV;
	viewz = source.viewz;
	viewheight = source.viewheight;
	deltaviewheight = source.deltaviewheight;
	bob = source.bob;
	Vel = source.Vel;
	centering = source.centering;
	turnticks = source.turnticks;
	attackdown = source.attackdown;
	usedown = source.usedown;
	oldbuttons = source.oldbuttons;
	health = source.health;
	inventorytics = source.inventorytics;
	CurrentPlayerClass = source.CurrentPlayerClass;
	for (int i = 0; i < MAXPLAYERS; i++)
		frags[i] = source.frags[i];
	fragcount = source.fragcount;
	lastkilltime = source.lastkilltime;
	multicount = source.multicount;
	spreecount = source.spreecount;
	WeaponState = source.WeaponState;
	ReadyWeapon = source.ReadyWeapon;
	PendingWeapon = source.PendingWeapon;
	cheats = source.cheats;
	timefreezer = source.timefreezer;
	refire = source.refire;
	inconsistent = source.inconsistent;
	waiting = source.waiting;
	killcount = source.killcount;
	itemcount = source.itemcount;
	secretcount = source.secretcount;
	damagecount = source.damagecount;
	bonuscount = source.bonuscount;
	hazardcount = source.hazardcount;
	hazardinterval = source.hazardinterval;
	hazardtype = source.hazardtype;
	poisoncount = source.poisoncount;
	poisontype = source.poisontype;
	poisonpaintype = source.poisonpaintype;
	poisoner = source.poisoner;
	attacker = source.attacker;
	extralight = source.extralight;
	fixedcolormap = source.fixedcolormap;
	fixedlightlevel = source.fixedlightlevel;
	morphTics = source.morphTics;
	MorphedPlayerClass = source.MorphedPlayerClass;
	MorphStyle = source.MorphStyle;
	MorphExitFlash = source.MorphExitFlash;
	PremorphWeapon = source.PremorphWeapon;
	chickenPeck = source.chickenPeck;
	jumpTics = source.jumpTics;
	onground = source.onground;
	respawn_time = source.respawn_time;
	camera = source.camera;
	air_finished = source.air_finished;
	LastDamageType = source.LastDamageType;
	MUSINFOactor = source.MUSINFOactor;
	MUSINFOtics = source.MUSINFOtics;
	settings_controller = source.settings_controller;
	crouching = source.crouching;
	crouchdir = source.crouchdir;
	Bot = source.Bot;
	BlendR = source.BlendR;
	BlendG = source.BlendG;
	BlendB = source.BlendB;
	BlendA = source.BlendA;
	SoundClass = source.SoundClass;
	LogText = source.LogText;
	MinPitch = source.MinPitch;
	MaxPitch = source.MaxPitch;
	crouchfactor = source.crouchfactor;
	crouchoffset = source.crouchoffset;
	crouchviewdelta = source.crouchviewdelta;
	ConversationNPC = source.ConversationNPC;
	ConversationPC = source.ConversationPC;
	ConversationNPCAngle = source.ConversationNPCAngle;
	ConversationFaceTalker = source.ConversationFaceTalker;
	ConversationPage = source.ConversationPage;
	for (int i = 0; i < 3; i++)
		AngleOffsetTargets[i] = source.AngleOffsetTargets[i];
	// The slot number comes along with the rest. Copying the record of slot 2 into slot 0 leaves
	// playernum at 2 there until the caller sets it again.
	playernum = source.playernum;

	UserName = userName;
	UserPlayerClass = userClass;
	SubtitleText = subtitle;
	SubtitleCounter = subtitleCounter;
	if (moveLayers)
	{
		// Only a move writes to the source, which therefore must not be an object defined const,
		// although the parameter is.
		player_t &from = const_cast<player_t &>(source);
		psprites = from.psprites;
		from.psprites = nullptr;
		// Each layer names the record it belongs to, so the owners must follow the list.
		// Serialize, for one, throws out layers whose owner it does not recognise.
		for (DPSprite *layer = psprites; layer != nullptr; layer = layer->Next)
			layer->Owner = this;
	}
	else
	{
		psprites = ownLayers;
	}
}

// An object pointer added to the record needs a mark here as well, or the collector may free the
// object while the record still points at it.
size_t player_t::PropagateMark()
{
	GC::Mark(mo);
	GC::Mark(poisoner);
	GC::Mark(attacker);
	GC::Mark(camera);
	GC::Mark(Bot);
	GC::Mark(ReadyWeapon);
	GC::Mark(ConversationNPC);
	GC::Mark(ConversationPC);
	GC::Mark(MUSINFOactor);
	GC::Mark(PremorphWeapon);
	// Only the first layer is marked from here; the others have to be reached through it.
	GC::Mark(psprites);
	if (PendingWeapon != WeaponNoChange()) GC::Mark(PendingWeapon);
	// The amount is the record's own size, without the text its strings hold.
	return sizeof(*this);
}

namespace
{
	template <class T> void SerializeArray(FSerializer &arc, const char *key, T *values, unsigned count)
	{
		// Without the array in the save, the values stay as they were and EndArray must not be
		// called.
		if (!arc.BeginArray(key)) return;
		const unsigned n = arc.isWriting() ? count : arc.ArraySize();
		// Both limits matter when reading. With 2 saved entries for 8 values, the last 6 keep what
		// they held; with 16 saved entries, only the first 8 are read and nothing is written past
		// the array.
		for (unsigned i = 0; i < n && i < count; i++)
			arc(nullptr, values[i]);
		arc.EndArray();
	}

	// A class read back that is not of the expected base refuses the load and reads as null.
	void SerializeClass(FSerializer &arc, const char *key, PClassInfo *&cls, const PClassInfo *base)
	{
		arc(key, cls);
		if (arc.isReading() && cls != nullptr && base != nullptr && !cls->IsDescendantOf(base))
		{
			// Reported before the pointer is cleared, since the message takes the class name from
			// it.
			arc.ReportError("Class '%s' for '%s' does not descend from %s", cls->TypeName.GetChars(), key,
			                base->TypeName.GetChars());
			cls = nullptr;
		}
	}

	void SerializeUserInfo(FSerializer &arc, player_t &player)
	{
		if (PlayerUserInfoSerializer != nullptr)
		{
			// An installed serializer takes over the whole user info, so the fallback below is
			// skipped and does not write the entries a second time.
			PlayerUserInfoSerializer(arc, player);
			return;
		}
		if (!arc.BeginObject("userinfo")) return;
		arc("name", player.UserName);
		arc("playerclass", player.UserPlayerClass);
		arc.EndObject();
	}

	// Compares addresses and never reads through `p`, so null or the address of a record that no
	// longer exists simply gives false.
	bool IsPlayerSlot(const player_t *p)
	{
		for (const player_t &slot : players)
			if (p == &slot) return true;
		return false;
	}
} // namespace

// One routine serves both directions: each `arc` call writes the value or fills it from the save.
// Values that need converting are loaded into a local first, passed through, and stored back. The
// keys are the savegame format, odd spellings included, so changing one loses that field from
// existing saves.
void player_t::Serialize(FSerializer &arc)
{
	PClassInfo *const actorBase = RUNTIME_CLASS(AActor);
	SerializeClass(arc, "class", cls, PlayerClassBase());
	arc("mo", mo);
	arc("camera", camera);
	// Goes through a local so that the range can be checked before the record takes it: a saved 4
	// (PST_GONE) is kept, a saved 5 becomes PST_LIVE.
	uint8_t state = playerstate;
	arc("playerstate", state);
	// A saved state this engine never sets would leave the player in a state nothing handles.
	if (arc.isReading()) playerstate = state <= uint8_t(PST_GONE) ? state : uint8_t(PST_LIVE);
	SerializeTicCmd(arc, "cmd", cmd);
	SerializeUserInfo(arc, *this);
	arc("desiredfov", DesiredFOV);
	arc("fov", FOV);
	arc("viewz", viewz);
	arc("viewheight", viewheight);
	arc("deltaviewheight", deltaviewheight);
	arc("bob", bob);
	// Filled from the record beforehand, so a save without the array leaves Vel unchanged.
	double vel[2] = {Vel.X, Vel.Y};
	SerializeArray(arc, "vel", vel, 2);
	Vel = DVector2(vel[0], vel[1]);
	arc("centering", centering);
	arc("health", health);
	arc("inventorytics", inventorytics);
	arc("fragcount", fragcount);
	arc("spreecount", spreecount);
	arc("multicount", multicount);
	arc("lastkilltime", lastkilltime);
	arc("readyweapon", ReadyWeapon);
	// The one holder of the "no change" marker (the sample object, never used as an actor).
	SerializeObjectReference(arc, "pendingweapon", reinterpret_cast<DObject *&>(PendingWeapon),
	                         RUNTIME_CLASS(AActor), true);
	// The bits are saved as a signed number and survive the round trip: 0x80000000 is written as
	// -2147483648 and reads back as the same bit.
	int32_t cheatbits = int32_t(cheats);
	arc("cheats", cheatbits);
	cheats = uint32_t(cheatbits);
	arc("refire", refire);
	// Stored back only when reading, so that saving does not shorten the live value. Tic 70000
	// goes into the save as 4464, while the running record keeps 70000.
	int16_t inconsistant = int16_t(inconsistent);
	arc("inconsistant", inconsistant);
	if (arc.isReading()) inconsistent = inconsistant;
	arc("killcount", killcount);
	arc("itemcount", itemcount);
	arc("secretcount", secretcount);
	uint32_t damage = uint32_t(damagecount), bonus = uint32_t(bonuscount);
	arc("damagecount", damage);
	arc("bonuscount", bonus);
	damagecount = int32_t(damage);
	bonuscount = int32_t(bonus);
	arc("hazardcount", hazardcount);
	arc("poisoncount", poisoncount);
	arc("poisoner", poisoner);
	arc("attacker", attacker);
	arc("extralight", extralight);
	arc("fixedcolormap", fixedcolormap);
	arc("fixedlightlevel", fixedlightlevel);
	arc("morphTics", morphTics);
	SerializeClass(arc, "morphedplayerclass", MorphedPlayerClass, PlayerClassBase());
	arc("morphstyle", MorphStyle);
	SerializeClass(arc, "morphexitflash", MorphExitFlash, actorBase);
	arc("premorphweapon", PremorphWeapon);
	arc("chickenpeck", chickenPeck);
	arc("jumptics", jumpTics);
	arc("respawntime", respawn_time);
	arc("airfinished", air_finished);
	arc("turnticks", turnticks);
	arc("oldbuttons", oldbuttons);
	arc("hazardtype", hazardtype);
	arc("hazardinterval", hazardinterval);
	arc("bot", Bot);
	arc("blendr", BlendR);
	arc("blendg", BlendG);
	arc("blendb", BlendB);
	arc("blenda", BlendA);
	arc("weaponstate", WeaponState);
	arc("logtext", LogText);
	arc("subtitletext", SubtitleText);
	arc("subtitlecounter", SubtitleCounter);
	arc("conversionnpc", ConversationNPC);
	arc("conversionpc", ConversationPC);
	arc("conversionnpcangle", ConversationNPCAngle);
	arc("conversionfacetalker", ConversationFaceTalker);
	SerializeArray(arc, "frags", frags, MAXPLAYERS);
	arc("psprites", psprites);
	uint8_t playerclass = CurrentPlayerClass;
	arc("currentplayerclass", playerclass);
	CurrentPlayerClass = playerclass;
	arc("crouchfactor", crouchfactor);
	arc("crouching", crouching);
	arc("crouchdir", crouchdir);
	arc("crouchviewdelta", crouchviewdelta);
	SerializeUserCmd(arc, "original_cmd", original_cmd);
	arc("original_oldbuttons", original_oldbuttons);
	arc("poisontype", poisontype);
	arc("poisonpaintype", poisonpaintype);
	arc("timefreezer", timefreezer);
	arc("settings_controller", settings_controller);
	arc("onground", onground);
	arc("musinfoactor", MUSINFOactor);
	arc("musinfotics", MUSINFOtics);
	arc("soundclass", SoundClass);

	if (arc.isWriting())
	{
		// Buttons held while saving must not count as newly pressed afterwards.
		oldbuttons = ~0u;
		// Both button fields were written above with their real values; only the live record
		// changes here.
		original_oldbuttons = ~0u;
		return;
	}
	// A class index past the class list is chosen again by the class set-up.
	if (CurrentPlayerClass >= PlayerClasses.Size()) CurrentPlayerClass = 0;
	// Only layers that name a player as their owner stay in its list. A game is loaded into
	// records of its own before they are copied into the player slots, while the layers read
	// before them name the slot they were saved from: they pass to this record, and the copy
	// hands them on to the slot.
	if (!SavedListEnds(psprites, [](DPSprite *layer) { return layer->Next; }))
	{
		// The loop test must come before the walk below, which would never end on a ring of layers
		// it keeps. The whole list is given up, not just the link that closes the ring.
		arc.ReportError("The weapon layers of a player loop back on themselves");
		psprites = nullptr;
	}
	// `link` is the address of the pointer that leads to the current layer, either the head or the
	// Next of the last layer kept, so removing the first layer needs no special case. With A kept,
	// B refused and C after it, `link` stays at A's Next, which now leads to C, and C is tested
	// next.
	DPSprite **link = &psprites;
	while (*link != nullptr)
	{
		DPSprite *layer = *link;
		// Any player slot counts, not just the one this record was saved from. A null owner
		// matches neither test, so such a layer is removed.
		if (layer->Owner == this || IsPlayerSlot(layer->Owner))
		{
			layer->Owner = this;
			link = &layer->Next;
			continue;
		}
		*link = layer->Next;
		// The list already bypasses this layer, so clearing Next cuts nothing off. Next and Owner
		// are cleared before Destroy so that it has no way back into the list being walked.
		layer->Next = nullptr;
		layer->Owner = nullptr;
		if (!layer->IsDestroyed()) layer->Destroy();
	}
}
