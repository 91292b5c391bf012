// The actor's savegame object: every key in its fixed order through the game serializer's value
// forms, each left out when it equals the same field of the class defaults (keys that name
// objects and a few others are always written), and the relink of a loaded actor.
#include "game/actorsave.h"

#include "records/actor.h"
#include "records/actorsaveservice.h"
#include "actors/divesounds.h"
#include "game/gameserializer.h"
#include "records/lightdefaults.h"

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

	template <class T> void Always(FSerializer &arc, const char *key, T *&object)
	{
		Serialize(arc, key, object, static_cast<T **>(nullptr));
	}

	class FActorSave : public FActorSaveService
	{
	public:
		void Serialize(AActor *a, FSerializer &arc) override;
		void PostSerialize(AActor *a) override;
	};

	void FActorSave::Serialize(AActor *a, FSerializer &arc)
	{
		AActor *defaults = reinterpret_cast<AActor *>(a->GetClass()->Defaults);
		auto def = [&](auto &field) { return DefaultOf(a, defaults, field); };
		auto key = [&](const char *name, auto &field) { ::Serialize(arc, name, field, def(field)); };

		arc.SerializeSprite("sprite", a->sprite, def(a->sprite));
		SerializeVector(arc, "pos", a->pos, def(a->pos));
		SerializeAngles(arc, "angles", a->pitch, a->angle, a->roll, def(a->pitch), def(a->angle),
		                def(a->roll));
		key("frame", a->frame);
		SerializeVector(arc, "scale", a->Scale, def(a->Scale));
		key("nolocalrender", a->nolocalrender);
		// The render style's own form takes no default.
		if (!(arc.isWriting() && defaults != nullptr &&
		      arc.SkipDefault(a->RenderStyle == defaults->RenderStyle)))
			key("renderstyle", a->RenderStyle);
		key("renderflags", a->renderflags);
		key("renderflags2", a->renderflags2);
		key("picnum", a->picnum);
		key("floorpic", a->floorpic);
		key("ceilingpic", a->ceilingpic);
		key("tidtohate", a->TIDtoHate);
		key("lastlookpn", a->LastLookPlayerNumber);
		Always(arc, "lastlookactor", a->LastLookActor);
		key("effects", a->effects);
		key("fountaincolor", a->fountaincolor);
		key("alpha", a->Alpha);
		key("fillcolor", a->fillcolor);
		key("sector", a->CurSector);
		key("floorz", a->floorz);
		key("ceilingz", a->ceilingz);
		key("dropoffz", a->dropoffz);
		key("floorsector", a->floorsector);
		key("ceilingsector", a->ceilingsector);
		key("radius", a->radius);
		key("renderradius", a->renderradius);
		key("height", a->Height);
		key("ppassheight", a->projectilepassheight);
		SerializeVector(arc, "vel", a->Vel, def(a->Vel));
		key("tics", a->tics);
		key("state", a->curstate);
		key("damage", a->Damage);
		key("projectilekickback", a->projectileKickback);
		key("flags", a->flags);
		key("flags2", a->flags2);
		key("flags3", a->flags3);
		key("flags4", a->flags4);
		key("flags5", a->flags5);
		key("flags6", a->flags6);
		key("flags7", a->flags7);
		key("flags8", a->flags8);
		key("flags9", a->flags9);
		key("weaponspecial", a->weaponspecial);
		key("special1", a->special1);
		key("special2", a->special2);
		key("specialf1", a->specialf1);
		key("specialf2", a->specialf2);
		key("health", a->health);
		key("movedir", a->movedir);
		key("visdir", a->visdir);
		key("movecount", a->movecount);
		key("strafecount", a->strafecount);
		Always(arc, "target", a->target);
		Always(arc, "lastenemy", a->lastenemy);
		Always(arc, "lastheard", a->LastHeard);
		key("reactiontime", a->reactiontime);
		key("threshold", a->threshold);
		key("player", a->player);
		SerializeVector(arc, "spawnpoint", a->SpawnPoint, def(a->SpawnPoint));
		key("spawnangle", a->SpawnAngle);
		key("starthealth", a->StartHealth);
		key("skillrespawncount", a->skillrespawncount);
		Always(arc, "tracer", a->tracer);
		key("floorclip", a->Floorclip);
		key("tid", a->tid);
		key("special", a->special);
		key("accuracy", a->accuracy);
		key("stamina", a->stamina);
		Always(arc, "goal", a->goal);
		key("waterlevel", a->waterlevel);
		key("boomwaterlevel", a->boomwaterlevel);
		key("minmissilechance", a->MinMissileChance);
		key("spawnflags", a->SpawnFlags);
		Always(arc, "inventory", a->Inv);
		key("inventoryid", a->InventoryID);
		key("floatbobphase", a->FloatBobPhase);
		key("floatbobstrength", a->FloatBobStrength);
		key("floatbobfactor", a->FloatBobFactor);
		key("translation", a->Translation);
		key("bloodcolor", a->BloodColor);
		key("bloodtranslation", a->BloodTranslation);
		key("seesound", a->SeeSound);
		key("attacksound", a->AttackSound);
		key("paimsound", a->PainSound);
		key("deathsound", a->DeathSound);
		key("activesound", a->ActiveSound);
		key("usesound", a->UseSound);
		key("bouncesound", a->BounceSound);
		key("wallbouncesound", a->WallBounceSound);
		key("crushpainsound", a->CrushPainSound);
		key("speed", a->Speed);
		key("floatspeed", a->FloatSpeed);
		key("mass", a->Mass);
		key("painchance", a->PainChance);
		key("spawnstate", a->SpawnState);
		key("seestate", a->SeeState);
		key("meleestate", a->MeleeState);
		key("missilestate", a->MissileState);
		key("maxdropoffheight", a->MaxDropOffHeight);
		key("maxslopesteepness", a->MaxSlopeSteepness);
		key("maxstepheight", a->MaxStepHeight);
		key("bounceflags", a->BounceFlags);
		key("bouncefactor", a->bouncefactor);
		key("wallbouncefactor", a->wallbouncefactor);
		key("bouncecount", a->bouncecount);
		key("maxtargetrange", a->maxtargetrange);
		key("missilechancemult", a->missilechancemult);
		key("meleethreshold", a->meleethreshold);
		key("meleerange", a->meleerange);
		key("damagetype", a->DamageType);
		key("damagetypereceived", a->DamageTypeReceived);
		key("paintype", a->PainType);
		key("deathtype", a->DeathType);
		key("gravity", a->Gravity);
		key("fastchasestrafecount", a->FastChaseStrafeCount);
		Always(arc, "master", a->master);
		key("smokecounter", a->smokecounter);
		Always(arc, "blockingmobj", a->BlockingMobj);
		key("blockingline", a->BlockingLine);
		key("movementblockingline", a->MovementBlockingLine);
		key("blocking3dfloor", a->Blocking3DFloor);
		key("blockingceiling", a->BlockingCeiling);
		key("blockingfloor", a->BlockingFloor);
		key("visibletoteam", a->VisibleToTeam);
		key("pushfactor", a->pushfactor);
		key("species", a->Species);
		key("score", a->Score);
		key("designatedteam", a->DesignatedTeam);
		key("lastpush", a->lastpush);
		key("activationtype", a->activationtype);
		key("lastbump", a->lastbump);
		key("painthreshold", a->PainThreshold);
		key("damagefactor", a->DamageFactor);
		key("damagemultiply", a->DamageMultiply);
		key("waveindexxy", a->WeaveIndexXY);
		key("weaveindexz", a->WeaveIndexZ);
		key("freezetics", a->freezetics);
		key("pdmgreceived", a->PoisonDamageReceived);
		key("pdurreceived", a->PoisonDurationReceived);
		key("ppreceived", a->PoisonPeriodReceived);
		Always(arc, "poisoner", a->Poisoner);
		key("posiondamage", a->PoisonDamage);
		key("poisonduration", a->PoisonDuration);
		key("poisonperiod", a->PoisonPeriod);
		key("poisondamagetype", a->PoisonDamageType);
		key("poisondmgtypereceived", a->PoisonDamageTypeReceived);
		key("conversationroot", a->ConversationRoot);
		key("conversation", a->Conversation);
		key("friendplayer", a->FriendPlayer);
		SerializeActorClass(arc, "telefogsourcetype", a->TeleFogSourceType, def(a->TeleFogSourceType));
		SerializeActorClass(arc, "telefogdesttype", a->TeleFogDestType, def(a->TeleFogDestType));
		key("ripperlevel", a->RipperLevel);
		key("riplevelmin", a->RipLevelMin);
		key("riplevelmax", a->RipLevelMax);
		key("devthreshold", a->DefThreshold);
		key("spriteangle", a->SpriteAngle);
		key("spriterotation", a->SpriteRotation);
		Always(arc, "alternative", a->alternative);
		key("thrubits", a->ThruBits);
		key("cameraheight", a->CameraHeight);
		key("camerafov", a->CameraFOV);
		key("tag", a->Tag);
		key("visiblestartangle", a->VisibleStartAngle);
		key("visibleendangle", a->VisibleEndAngle);
		key("visiblestartpitch", a->VisibleStartPitch);
		key("visibleendpitch", a->VisibleEndPitch);
		key("woundhealth", a->WoundHealth);
		key("rdfactor", a->RadiusDamageFactor);
		key("selfdamagefactor", a->SelfDamageFactor);
		key("stealthalpha", a->StealthAlpha);
		key("renderhidden", a->RenderHidden);
		key("renderrequired", a->RenderRequired);
		key("friendlyseeblocks", a->friendlyseeblocks);
		SerializeAngles(arc, "viewangles", a->viewpitch, a->viewangle, a->viewroll, def(a->viewpitch),
		                def(a->viewangle), def(a->viewroll));
		key("spawntime", a->SpawnTime);
		key("spawnorder", a->SpawnOrder);
		key("friction", a->Friction);
		SerializeVector(arc, "SpriteOffset", a->SpriteOffset, def(a->SpriteOffset));
		Always(arc, "viewpos", reinterpret_cast<DObject *&>(a->ViewPos));
		key("lightlevel", a->LightLevel);
		SerializeUserLights(arc, "userlights", a->UserLights);
		SerializeVector(arc, "WorldOffset", a->WorldOffset, def(a->WorldOffset));
		Always(arc, "modelData", a->modelData);
		key("LandingSpeed", a->LandingSpeed);
		::Serialize(arc, "unmorphtime", a->UnmorphTime, nullptr);
		::Serialize(arc, "morphflags", a->MorphFlags, nullptr);
		::Serialize(arc, "premorphproperties", a->PremorphProperties, nullptr);
		SerializeActorClass(arc, "morphexitflash", a->MorphExitFlash, nullptr);
		Always(arc, "damagesource", a->damagesource);
		FTerrainIndex terrain{a->floorterrain};
		FTerrainIndex defterrain{defaults != nullptr ? defaults->floorterrain : -1};
		::Serialize(arc, "floorterrain", terrain, defaults != nullptr ? &defterrain : nullptr);
		a->floorterrain = terrain.Index;
		::Serialize(arc, "args", a->args, defaults != nullptr ? defaults->args : nullptr, a->special);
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
		if (a->player != nullptr && a->Speed == 0)
		{
			if (auto *defaults = reinterpret_cast<AActor *>(a->GetClass()->Defaults))
				a->Speed = defaults->Speed;
		}
		a->ResetInterpolation();
		a->PrevFOV = a->CameraFOV;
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
