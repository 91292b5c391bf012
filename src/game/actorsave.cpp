// The actor's savegame object: every key in its fixed order through the game serializer's value
// forms, each left out when it equals the same field of the class defaults (keys that name
// objects and a few others are always written), and the relink of a loaded actor.
#include "game/actorsave.h"

#include "simulation/records/actor.h"
#include "simulation/records/actorsaveservice.h"
#include "simulation/actors/divesounds.h"
#include "game/gameserializer.h"
#include "game/skins.h"
#include "game/userinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/actormembers.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "simulation/records/lightdefaults.h"

namespace
{
	// The class default's copy of a field of `actor`, or null when the class has no defaults.
	template <class T> T *DefaultOf(AActor *actor, AActor *defaults, T &field)
	{
		if (defaults == nullptr) return nullptr;
		const ptrdiff_t offset = reinterpret_cast<uint8_t *>(&field) - reinterpret_cast<uint8_t *>(actor);
		return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(defaults) + offset);
	}

	// A vector as an array of doubles, left out when every component equals the default's. A
	// shorter array reads only its components; an empty one reads nothing.
	void SerializeVector(FSerializer &arc, const char *key, double *value, const double *def, int count)
	{
		if (arc.isWriting())
		{
			bool same = def != nullptr;
			for (int i = 0; same && i < count; i++)
				same = value[i] == def[i];
			if (arc.SkipDefault(same)) return;
			if (arc.BeginArray(key))
			{
				for (int i = 0; i < count; i++)
					Serialize(arc, nullptr, value[i], nullptr);
				arc.EndArray();
			}
		}
		else if (arc.isReading() && arc.BeginArray(key))
		{
			const unsigned size = arc.ArraySize();
			for (unsigned i = 0; i < size && i < unsigned(count); i++)
				Serialize(arc, nullptr, value[i], nullptr);
			arc.EndArray();
		}
	}

	void SerializeVector(FSerializer &arc, const char *key, DVector3 &value, const DVector3 *def)
	{
		SerializeVector(arc, key, &value.X, def != nullptr ? &def->X : nullptr, 3);
	}

	void SerializeVector(FSerializer &arc, const char *key, DVector2 &value, const DVector2 *def)
	{
		SerializeVector(arc, key, &value.X, def != nullptr ? &def->X : nullptr, 2);
	}

	// Three angles stored apart in the record, saved as one vector.
	void SerializeAngles(FSerializer &arc, const char *key, double &a, double &b, double &c, const double *da,
	                     const double *db, const double *dc)
	{
		double v[3] = {a, b, c};
		double d[3] = {da ? *da : 0, db ? *db : 0, dc ? *dc : 0};
		SerializeVector(arc, key, v, da != nullptr ? d : nullptr, 3);
		a = v[0];
		b = v[1];
		c = v[2];
	}

	// A key written whatever the class default holds.
	template <class T> void SerializeNoDefault(FSerializer &arc, const char *key, T &value)
	{
		Serialize(arc, key, value, static_cast<T *>(nullptr));
	}

	// The floor terrain by its name; an actor without class defaults compares with no terrain.
	void SerializeTerrain(FSerializer &arc, const char *key, int32_t &index, const int32_t *def)
	{
		FTerrainIndex terrain{index};
		FTerrainIndex defterrain{def != nullptr ? *def : -1};
		Serialize(arc, key, terrain, def != nullptr ? &defterrain : nullptr);
		index = terrain.Index;
	}

	class FActorSave : public FActorSaveService
	{
	public:
		void Serialize(AActor *a, FSerializer &arc) override;
		void PostSerialize(AActor *a) override;
	};

// One row of the member table as its save column writes and reads it, inside FActorSave::Serialize
// below (`a` the actor, `defaults` its class defaults, `def` a field's default).
#define TX_SAVE_Plain(member, key) ::Serialize(arc, key, a->member, def(a->member));
#define TX_SAVE_NoDefault(member, key) SerializeNoDefault(arc, key, a->member);
#define TX_SAVE_ObjectNoDefault(member, key)                                                                 \
	SerializeNoDefault(arc, key, reinterpret_cast<DObject *&>(a->member));
#define TX_SAVE_Vector(member, key) SerializeVector(arc, key, a->member, def(a->member));
#define TX_SAVE_Sprite(member, key) arc.SerializeSprite(key, a->member, def(a->member));
// The render style's own form takes no default.
#define TX_SAVE_RenderStyle(member, key)                                                                     \
	if (!(arc.isWriting() && defaults != nullptr && arc.SkipDefault(a->member == defaults->member)))         \
		::Serialize(arc, key, a->member, def(a->member));
#define TX_SAVE_ActorClass(member, key) SerializeActorClass(arc, key, a->member, def(a->member));
#define TX_SAVE_ActorClassNoDefault(member, key) SerializeActorClass(arc, key, a->member, nullptr);
#define TX_SAVE_UserLights(member, key) SerializeUserLights(arc, key, a->member);
#define TX_SAVE_Terrain(member, key) SerializeTerrain(arc, key, a->member, def(a->member));
#define TX_SAVE_Args(member, key)                                                                            \
	::Serialize(arc, key, a->member, defaults != nullptr ? defaults->member : nullptr, a->special);
#define TX_SAVE_NotSaved(member, key)
#define TX_SAVE_MEMBER(member, scriptname, visibility, key, save, property, access)                          \
	TX_SAVE_##save(member, key)
#define TX_SAVE_GROUP(member1, member2, member3, key)                                                        \
	SerializeAngles(arc, key, a->member1, a->member2, a->member3, def(a->member1), def(a->member2),          \
	                def(a->member3));

	void FActorSave::Serialize(AActor *a, FSerializer &arc)
	{
		AActor *defaults = reinterpret_cast<AActor *>(a->GetClass()->Defaults);
		auto def = [&](auto &field) { return DefaultOf(a, defaults, field); };
		TX_ACTOR_MEMBERS(TX_SAVE_MEMBER, TX_SAVE_GROUP)
	}

	void FActorSave::PostSerialize(AActor *a)
	{
		a->touchingSectors = nullptr;
		a->touchingRenderSectors = nullptr;
		// Whatever the loaded record held, the links are made afresh here.
		a->snext = nullptr;
		a->sprev = nullptr;
		a->blockNode = nullptr;
		FLevelLocals *level = a->Level;
		if (level != nullptr && level->sectors.Size() > 0) a->LinkToWorld(nullptr, false, a->CurSector);
		a->TIDHashNext = nullptr;
		a->TIDHashPrevLink = nullptr;
		a->AddToHash();
		if (a->player != nullptr)
		{
			auto *defaults = reinterpret_cast<AActor *>(a->GetClass()->Defaults);
			// The saved sprite is kept by its name, which several skins may share: a body showing
			// its class's own sprite shows its user's skin again.
			const bool inTable = a->player >= players && a->player < players + MAXPLAYERS;
			const int playernum = inTable ? int(a->player - players) : -1;
			const bool inGame = inTable && playeringame[playernum];
			if (inGame) R_ShowWornSkin(a, playernum);
			if (a->Speed == 0 && defaults != nullptr) a->Speed = defaults->Speed;
		}
		a->ResetInterpolation();
		a->PrevFOV = a->player != nullptr ? a->player->FOV : a->CameraFOV;
		// The water is the loaded world's, without a splash; a player hears the change.
		const int oldlevel = a->waterlevel;
		a->UpdateWaterLevel(false);
		if (a->player != nullptr) PlayDiveOrSurfaceSounds(a, oldlevel);
	}

	FActorSave ActorSave;
} // namespace

void Game_InstallActorSaveService()
{
	ActorSaveService.Install(&ActorSave);
}
