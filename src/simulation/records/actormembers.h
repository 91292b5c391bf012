// The actor record's member table: one row per member that scripts see, the savegame holds or
// ACS's actor properties reach, and the one place those three are declared. simulation/records/actor.cpp
// makes the native fields of the script class Actor from it, game/actorsave.cpp the actor's
// savegame keys and simulation/levelscripts/acsgame.cpp ACS's property numbers; the base archive's
// declarations (resources/tarvex/kscript) are checked against the native fields as they compile,
// and tests/records/basearchive/actorscript_test.cpp checks that every Script row is declared.
//
// TX_ACTOR_MEMBERS(MEMBER, GROUP) calls, in savegame order,
//   MEMBER(member, scriptname, visibility, key, save, property, access)
//     member      the record's member (a component such as pos.X for a second script name)
//     scriptname  the name scripts use
//     visibility  Script: a native field of Actor; Hidden: not one
//     key         the savegame key, nullptr for none
//     save        how the key is written and read: Plain (left out when it equals the class
//                 default's), NoDefault (always written), ObjectNoDefault (an object pointer of
//                 a type only declared here, always written), Vector, Sprite, RenderStyle,
//                 ActorClass, ActorClassNoDefault, UserLights, Terrain, Args (read with the
//                 special's argument types), NotSaved
//     property    the ACS actor property number, -1 for none
//     access      how ACS reads and writes the property: Int, IntReadOnly, Fixed,
//                 FixedReadOnly, Sound, Name, Tag, Tid (the thing id of the actor pointed at,
//                 read only), None
//   GROUP(member1, member2, member3, key)
//     three members (each also a MEMBER row) saved as one vector under one key
// The rows' order is the order in which a savegame's keys are written: moving a row changes
// every savegame written after. A member scripts see needs its declaration in the base archive
// too; the ACS property numbers are those the games' compiled scripts use.
#pragma once

// clang-format off
#define TX_ACTOR_MEMBERS(MEMBER, GROUP) \
	MEMBER(sprite, sprite, Script, "sprite", Sprite, -1, None) \
	MEMBER(pos, pos, Script, "pos", Vector, -1, None) \
	GROUP(pitch, angle, roll, "angles") \
	MEMBER(frame, frame, Script, "frame", Plain, -1, None) \
	MEMBER(Scale, Scale, Script, "scale", Vector, -1, None) \
	MEMBER(nolocalrender, nolocalrender, Hidden, "nolocalrender", Plain, -1, None) \
	MEMBER(RenderStyle, RenderStyle, Hidden, "renderstyle", RenderStyle, -1, None) \
	MEMBER(renderflags, renderflags, Script, "renderflags", Plain, -1, None) \
	MEMBER(renderflags2, renderflags2, Script, "renderflags2", Plain, -1, None) \
	MEMBER(picnum, picnum, Script, "picnum", Plain, -1, None) \
	MEMBER(floorpic, floorpic, Script, "floorpic", Plain, -1, None) \
	MEMBER(ceilingpic, ceilingpic, Script, "ceilingpic", Plain, -1, None) \
	MEMBER(TIDtoHate, TIDtoHate, Script, "tidtohate", Plain, -1, None) \
	MEMBER(LastLookPlayerNumber, LastLookPlayerNumber, Script, "lastlookpn", Plain, -1, None) \
	MEMBER(LastLookActor, LastLookActor, Script, "lastlookactor", NoDefault, -1, None) \
	MEMBER(effects, effects, Hidden, "effects", Plain, -1, None) \
	MEMBER(fountaincolor, fountaincolor, Script, "fountaincolor", Plain, -1, None) \
	MEMBER(Alpha, Alpha, Script, "alpha", Plain, 3, Fixed) \
	MEMBER(fillcolor, fillcolor, Script, "fillcolor", Plain, -1, None) \
	MEMBER(CurSector, CurSector, Script, "sector", Plain, -1, None) \
	MEMBER(floorz, floorz, Script, "floorz", Plain, -1, None) \
	MEMBER(ceilingz, ceilingz, Script, "ceilingz", Plain, -1, None) \
	MEMBER(dropoffz, dropoffz, Script, "dropoffz", Plain, -1, None) \
	MEMBER(floorsector, floorsector, Script, "floorsector", Plain, -1, None) \
	MEMBER(ceilingsector, ceilingsector, Script, "ceilingsector", Plain, -1, None) \
	MEMBER(radius, radius, Script, "radius", Plain, 36, FixedReadOnly) \
	MEMBER(renderradius, renderradius, Script, "renderradius", Plain, -1, None) \
	MEMBER(Height, Height, Script, "height", Plain, 35, FixedReadOnly) \
	MEMBER(projectilepassheight, projectilepassheight, Script, "ppassheight", Plain, -1, None) \
	MEMBER(Vel, Vel, Script, "vel", Vector, -1, None) \
	MEMBER(tics, tics, Script, "tics", Plain, -1, None) \
	MEMBER(curstate, curstate, Script, "state", Plain, -1, None) \
	MEMBER(Damage, Damage, Script, "damage", Plain, 2, Int) \
	MEMBER(projectileKickback, projectileKickback, Script, "projectilekickback", Plain, -1, None) \
	MEMBER(flags, flags, Script, "flags", Plain, -1, None) \
	MEMBER(flags2, flags2, Script, "flags2", Plain, -1, None) \
	MEMBER(flags3, flags3, Script, "flags3", Plain, -1, None) \
	MEMBER(flags4, flags4, Script, "flags4", Plain, -1, None) \
	MEMBER(flags5, flags5, Script, "flags5", Plain, -1, None) \
	MEMBER(flags6, flags6, Script, "flags6", Plain, -1, None) \
	MEMBER(flags7, flags7, Script, "flags7", Plain, -1, None) \
	MEMBER(flags8, flags8, Script, "flags8", Plain, -1, None) \
	MEMBER(flags9, flags9, Script, "flags9", Plain, -1, None) \
	MEMBER(weaponspecial, weaponspecial, Script, "weaponspecial", Plain, -1, None) \
	MEMBER(special1, special1, Script, "special1", Plain, -1, None) \
	MEMBER(special2, special2, Script, "special2", Plain, -1, None) \
	MEMBER(specialf1, specialf1, Script, "specialf1", Plain, -1, None) \
	MEMBER(specialf2, specialf2, Script, "specialf2", Plain, -1, None) \
	MEMBER(health, health, Script, "health", Plain, 0, Int) \
	MEMBER(movedir, movedir, Script, "movedir", Plain, -1, None) \
	MEMBER(visdir, visdir, Script, "visdir", Plain, -1, None) \
	MEMBER(movecount, movecount, Script, "movecount", Plain, -1, None) \
	MEMBER(strafecount, strafecount, Script, "strafecount", Plain, -1, None) \
	MEMBER(target, target, Script, "target", NoDefault, 26, Tid) \
	MEMBER(lastenemy, lastenemy, Script, "lastenemy", NoDefault, -1, None) \
	MEMBER(LastHeard, LastHeard, Script, "lastheard", NoDefault, -1, None) \
	MEMBER(reactiontime, reactiontime, Script, "reactiontime", Plain, 37, Int) \
	MEMBER(threshold, threshold, Script, "threshold", Plain, -1, None) \
	MEMBER(player, player, Script, "player", Plain, -1, None) \
	MEMBER(SpawnPoint, SpawnPoint, Script, "spawnpoint", Vector, -1, None) \
	MEMBER(SpawnAngle, SpawnAngle, Script, "spawnangle", Plain, -1, None) \
	MEMBER(StartHealth, StartHealth, Script, "starthealth", Plain, -1, None) \
	MEMBER(skillrespawncount, skillrespawncount, Script, "skillrespawncount", Plain, -1, None) \
	MEMBER(tracer, tracer, Script, "tracer", NoDefault, 27, Tid) \
	MEMBER(Floorclip, Floorclip, Script, "floorclip", Plain, -1, None) \
	MEMBER(tid, tid, Script, "tid", Plain, -1, None) \
	MEMBER(special, special, Script, "special", Plain, -1, None) \
	MEMBER(accuracy, accuracy, Script, "accuracy", Plain, 33, Int) \
	MEMBER(stamina, stamina, Script, "stamina", Plain, 34, Int) \
	MEMBER(goal, goal, Script, "goal", NoDefault, -1, None) \
	MEMBER(waterlevel, waterlevel, Script, "waterlevel", Plain, 28, IntReadOnly) \
	MEMBER(boomwaterlevel, boomwaterlevel, Hidden, "boomwaterlevel", Plain, -1, None) \
	MEMBER(MinMissileChance, MinMissileChance, Script, "minmissilechance", Plain, -1, None) \
	MEMBER(SpawnFlags, SpawnFlags, Script, "spawnflags", Plain, -1, None) \
	MEMBER(Inv, Inv, Script, "inventory", NoDefault, -1, None) \
	MEMBER(InventoryID, InventoryID, Script, "inventoryid", Plain, -1, None) \
	MEMBER(FloatBobPhase, FloatBobPhase, Script, "floatbobphase", Plain, -1, None) \
	MEMBER(FloatBobStrength, FloatBobStrength, Script, "floatbobstrength", Plain, -1, None) \
	MEMBER(FloatBobFactor, FloatBobFactor, Script, "floatbobfactor", Plain, -1, None) \
	MEMBER(Translation, Translation, Script, "translation", Plain, -1, None) \
	MEMBER(BloodColor, BloodColor, Script, "bloodcolor", Plain, -1, None) \
	MEMBER(BloodTranslation, BloodTranslation, Script, "bloodtranslation", Plain, -1, None) \
	MEMBER(SeeSound, SeeSound, Script, "seesound", Plain, 5, Sound) \
	MEMBER(AttackSound, AttackSound, Script, "attacksound", Plain, 6, Sound) \
	MEMBER(PainSound, PainSound, Script, "paimsound", Plain, 7, Sound) \
	MEMBER(DeathSound, DeathSound, Script, "deathsound", Plain, 8, Sound) \
	MEMBER(ActiveSound, ActiveSound, Script, "activesound", Plain, 9, Sound) \
	MEMBER(UseSound, UseSound, Script, "usesound", Plain, -1, None) \
	MEMBER(BounceSound, BounceSound, Script, "bouncesound", Plain, -1, None) \
	MEMBER(WallBounceSound, WallBounceSound, Script, "wallbouncesound", Plain, -1, None) \
	MEMBER(CrushPainSound, CrushPainSound, Script, "crushpainsound", Plain, -1, None) \
	MEMBER(Speed, Speed, Script, "speed", Plain, 1, Fixed) \
	MEMBER(FloatSpeed, FloatSpeed, Script, "floatspeed", Plain, -1, None) \
	MEMBER(Mass, Mass, Script, "mass", Plain, 32, Int) \
	MEMBER(PainChance, PainChance, Script, "painchance", Plain, -1, None) \
	MEMBER(SpawnState, SpawnState, Script, "spawnstate", Plain, -1, None) \
	MEMBER(SeeState, SeeState, Script, "seestate", Plain, -1, None) \
	MEMBER(MeleeState, MeleeState, Script, "meleestate", Plain, -1, None) \
	MEMBER(MissileState, MissileState, Script, "missilestate", Plain, -1, None) \
	MEMBER(MaxDropOffHeight, MaxDropOffHeight, Script, "maxdropoffheight", Plain, 45, Fixed) \
	MEMBER(MaxSlopeSteepness, MaxSlopeSteepness, Script, "maxslopesteepness", Plain, -1, None) \
	MEMBER(MaxStepHeight, MaxStepHeight, Script, "maxstepheight", Plain, 44, Fixed) \
	MEMBER(BounceFlags, BounceFlags, Script, "bounceflags", Plain, -1, None) \
	MEMBER(bouncefactor, bouncefactor, Script, "bouncefactor", Plain, -1, None) \
	MEMBER(wallbouncefactor, wallbouncefactor, Script, "wallbouncefactor", Plain, -1, None) \
	MEMBER(bouncecount, bouncecount, Script, "bouncecount", Plain, -1, None) \
	MEMBER(maxtargetrange, maxtargetrange, Script, "maxtargetrange", Plain, -1, None) \
	MEMBER(missilechancemult, missilechancemult, Script, "missilechancemult", Plain, -1, None) \
	MEMBER(meleethreshold, meleethreshold, Script, "meleethreshold", Plain, -1, None) \
	MEMBER(meleerange, meleerange, Script, "meleerange", Plain, 38, Fixed) \
	MEMBER(DamageType, DamageType, Script, "damagetype", Plain, 46, Name) \
	MEMBER(DamageTypeReceived, DamageTypeReceived, Script, "damagetypereceived", Plain, -1, None) \
	MEMBER(PainType, PainType, Script, "paintype", Plain, -1, None) \
	MEMBER(DeathType, DeathType, Script, "deathtype", Plain, -1, None) \
	MEMBER(Gravity, Gravity, Script, "gravity", Plain, 15, Fixed) \
	MEMBER(FastChaseStrafeCount, FastChaseStrafeCount, Script, "fastchasestrafecount", Plain, -1, None) \
	MEMBER(master, master, Script, "master", NoDefault, -1, None) \
	MEMBER(smokecounter, smokecounter, Script, "smokecounter", Plain, -1, None) \
	MEMBER(BlockingMobj, BlockingMobj, Script, "blockingmobj", NoDefault, -1, None) \
	MEMBER(BlockingLine, BlockingLine, Script, "blockingline", Plain, -1, None) \
	MEMBER(MovementBlockingLine, MovementBlockingLine, Script, "movementblockingline", Plain, -1, None) \
	MEMBER(Blocking3DFloor, Blocking3DFloor, Script, "blocking3dfloor", Plain, -1, None) \
	MEMBER(BlockingCeiling, BlockingCeiling, Script, "blockingceiling", Plain, -1, None) \
	MEMBER(BlockingFloor, BlockingFloor, Script, "blockingfloor", Plain, -1, None) \
	MEMBER(VisibleToTeam, VisibleToTeam, Script, "visibletoteam", Plain, -1, None) \
	MEMBER(pushfactor, pushfactor, Script, "pushfactor", Plain, -1, None) \
	MEMBER(Species, Species, Script, "species", Plain, 20, Name) \
	MEMBER(Score, Score, Script, "score", Plain, 22, Int) \
	MEMBER(DesignatedTeam, DesignatedTeam, Script, "designatedteam", Plain, -1, None) \
	MEMBER(lastpush, lastpush, Script, "lastpush", Plain, -1, None) \
	MEMBER(activationtype, activationtype, Script, "activationtype", Plain, -1, None) \
	MEMBER(lastbump, lastbump, Script, "lastbump", Plain, -1, None) \
	MEMBER(PainThreshold, PainThreshold, Script, "painthreshold", Plain, -1, None) \
	MEMBER(DamageFactor, DamageFactor, Script, "damagefactor", Plain, 24, Fixed) \
	MEMBER(DamageMultiply, DamageMultiply, Script, "damagemultiply", Plain, 43, Fixed) \
	MEMBER(WeaveIndexXY, WeaveIndexXY, Script, "waveindexxy", Plain, -1, None) \
	MEMBER(WeaveIndexZ, WeaveIndexZ, Script, "weaveindexz", Plain, -1, None) \
	MEMBER(freezetics, freezetics, Script, "freezetics", Plain, -1, None) \
	MEMBER(PoisonDamageReceived, PoisonDamageReceived, Script, "pdmgreceived", Plain, -1, None) \
	MEMBER(PoisonDurationReceived, PoisonDurationReceived, Script, "pdurreceived", Plain, -1, None) \
	MEMBER(PoisonPeriodReceived, PoisonPeriodReceived, Script, "ppreceived", Plain, -1, None) \
	MEMBER(Poisoner, Poisoner, Script, "poisoner", NoDefault, -1, None) \
	MEMBER(PoisonDamage, PoisonDamage, Script, "posiondamage", Plain, -1, None) \
	MEMBER(PoisonDuration, PoisonDuration, Script, "poisonduration", Plain, -1, None) \
	MEMBER(PoisonPeriod, PoisonPeriod, Script, "poisonperiod", Plain, -1, None) \
	MEMBER(PoisonDamageType, PoisonDamageType, Script, "poisondamagetype", Plain, -1, None) \
	MEMBER(PoisonDamageTypeReceived, PoisonDamageTypeReceived, Script, "poisondmgtypereceived", Plain, -1, None) \
	MEMBER(ConversationRoot, ConversationRoot, Script, "conversationroot", Plain, -1, None) \
	MEMBER(Conversation, Conversation, Hidden, "conversation", Plain, -1, None) \
	MEMBER(FriendPlayer, FriendPlayer, Script, "friendplayer", Plain, -1, None) \
	MEMBER(TeleFogSourceType, TeleFogSourceType, Script, "telefogsourcetype", ActorClass, -1, None) \
	MEMBER(TeleFogDestType, TeleFogDestType, Script, "telefogdesttype", ActorClass, -1, None) \
	MEMBER(RipperLevel, RipperLevel, Script, "ripperlevel", Plain, -1, None) \
	MEMBER(RipLevelMin, RipLevelMin, Script, "riplevelmin", Plain, -1, None) \
	MEMBER(RipLevelMax, RipLevelMax, Script, "riplevelmax", Plain, -1, None) \
	MEMBER(DefThreshold, DefThreshold, Script, "devthreshold", Plain, -1, None) \
	MEMBER(SpriteAngle, SpriteAngle, Script, "spriteangle", Plain, -1, None) \
	MEMBER(SpriteRotation, SpriteRotation, Script, "spriterotation", Plain, -1, None) \
	MEMBER(alternative, alternative, Script, "alternative", NoDefault, -1, None) \
	MEMBER(ThruBits, ThruBits, Script, "thrubits", Plain, -1, None) \
	MEMBER(CameraHeight, CameraHeight, Script, "cameraheight", Plain, -1, None) \
	MEMBER(CameraFOV, CameraFOV, Script, "camerafov", Plain, -1, None) \
	MEMBER(Tag, Tag, Hidden, "tag", Plain, 21, Tag) \
	MEMBER(VisibleStartAngle, VisibleStartAngle, Script, "visiblestartangle", Plain, -1, None) \
	MEMBER(VisibleEndAngle, VisibleEndAngle, Script, "visibleendangle", Plain, -1, None) \
	MEMBER(VisibleStartPitch, VisibleStartPitch, Script, "visiblestartpitch", Plain, -1, None) \
	MEMBER(VisibleEndPitch, VisibleEndPitch, Script, "visibleendpitch", Plain, -1, None) \
	MEMBER(WoundHealth, WoundHealth, Script, "woundhealth", Plain, -1, None) \
	MEMBER(RadiusDamageFactor, RadiusDamageFactor, Script, "rdfactor", Plain, -1, None) \
	MEMBER(SelfDamageFactor, SelfDamageFactor, Script, "selfdamagefactor", Plain, -1, None) \
	MEMBER(StealthAlpha, StealthAlpha, Script, "stealthalpha", Plain, -1, None) \
	MEMBER(RenderHidden, RenderHidden, Script, "renderhidden", Plain, -1, None) \
	MEMBER(RenderRequired, RenderRequired, Script, "renderrequired", Plain, -1, None) \
	MEMBER(friendlyseeblocks, friendlyseeblocks, Script, "friendlyseeblocks", Plain, 48, Int) \
	GROUP(viewpitch, viewangle, viewroll, "viewangles") \
	MEMBER(SpawnTime, SpawnTime, Script, "spawntime", Plain, -1, None) \
	MEMBER(SpawnOrder, SpawnOrder, Hidden, "spawnorder", Plain, -1, None) \
	MEMBER(Friction, Friction, Script, "friction", Plain, 42, Fixed) \
	MEMBER(SpriteOffset, SpriteOffset, Script, "SpriteOffset", Vector, -1, None) \
	MEMBER(ViewPos, ViewPos, Script, "viewpos", ObjectNoDefault, -1, None) \
	MEMBER(LightLevel, LightLevel, Script, "lightlevel", Plain, -1, None) \
	MEMBER(UserLights, UserLights, Hidden, "userlights", UserLights, -1, None) \
	MEMBER(WorldOffset, WorldOffset, Script, "WorldOffset", Vector, -1, None) \
	MEMBER(modelData, modelData, Hidden, "modelData", NoDefault, -1, None) \
	MEMBER(LandingSpeed, LandingSpeed, Script, "LandingSpeed", Plain, -1, None) \
	MEMBER(UnmorphTime, UnmorphTime, Script, "unmorphtime", NoDefault, -1, None) \
	MEMBER(MorphFlags, MorphFlags, Script, "morphflags", NoDefault, -1, None) \
	MEMBER(PremorphProperties, PremorphProperties, Script, "premorphproperties", NoDefault, -1, None) \
	MEMBER(MorphExitFlash, MorphExitFlash, Script, "morphexitflash", ActorClassNoDefault, -1, None) \
	MEMBER(damagesource, damagesource, Script, "damagesource", NoDefault, -1, None) \
	MEMBER(floorterrain, floorterrain, Script, "floorterrain", Terrain, -1, None) \
	MEMBER(args, args, Script, "args", Args, -1, None) \
	MEMBER(snext, snext, Script, nullptr, NotSaved, -1, None) \
	MEMBER(pos.X, x, Script, nullptr, NotSaved, -1, None) \
	MEMBER(pos.Y, y, Script, nullptr, NotSaved, -1, None) \
	MEMBER(pos.Z, z, Script, nullptr, NotSaved, -1, None) \
	MEMBER(AutomapOffsets, AutomapOffsets, Script, nullptr, NotSaved, -1, None) \
	MEMBER(pitch, pitch, Script, nullptr, NotSaved, -1, None) \
	MEMBER(angle, angle, Script, nullptr, NotSaved, -1, None) \
	MEMBER(roll, roll, Script, nullptr, NotSaved, -1, None) \
	MEMBER(viewpitch, viewpitch, Script, nullptr, NotSaved, -1, None) \
	MEMBER(viewangle, viewangle, Script, nullptr, NotSaved, -1, None) \
	MEMBER(viewroll, viewroll, Script, nullptr, NotSaved, -1, None) \
	MEMBER(Scale.X, scalex, Script, nullptr, NotSaved, 29, Fixed) \
	MEMBER(Scale.Y, scaley, Script, nullptr, NotSaved, 30, Fixed) \
	MEMBER(Vel.X, velx, Script, nullptr, NotSaved, -1, None) \
	MEMBER(Vel.Y, vely, Script, nullptr, NotSaved, -1, None) \
	MEMBER(Vel.Z, velz, Script, nullptr, NotSaved, -1, None) \
	MEMBER(Vel.X, momx, Script, nullptr, NotSaved, -1, None) \
	MEMBER(Vel.Y, momy, Script, nullptr, NotSaved, -1, None) \
	MEMBER(Vel.Z, momz, Script, nullptr, NotSaved, -1, None) \
	MEMBER(waterdepth, waterdepth, Script, nullptr, NotSaved, 49, FixedReadOnly) \
	MEMBER(ShadowAimFactor, ShadowAimFactor, Script, nullptr, NotSaved, -1, None) \
	MEMBER(ShadowPenaltyFactor, ShadowPenaltyFactor, Script, nullptr, NotSaved, -1, None) \
	MEMBER(Prev, Prev, Script, nullptr, NotSaved, -1, None)
// clang-format on
