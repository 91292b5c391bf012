// The actor record: AActor, the map object behind every monster, player body, missile, item,
// decoration and camera, with its per-actor model override object DActorModelData. The flag
// words' bits are in actorflags.h; the actor definitions (src/simulation/gamedata) read and write these
// fields directly, and KScript sees most of them as the native fields of the class Actor.
//
// Every virtual function of the record is defined in actor.cpp, in this library: the class's
// virtual table and type information come with them, and every library that reaches an actor
// through a pointer (the sanitizer's vptr check included) needs only this one. A slot whose work
// belongs to the play simulation above calls it through a service interface declared beside the
// record, as docs/architecture.md describes, so that this library never needs the ones above.
#pragma once

#include <cstdint>

#include "simulation/records/actorflags.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/name.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

class VMFunction;
class DViewPosition;
class DActorModelData;
class DBoneComponents;
struct FState;
struct FBlockLink;
struct FLinkContext;
struct FSecnode;
using FSectorNode = FSecnode;
struct FLightSource;
class FLightDefaults;
class FDecalBase;
struct Sector;
struct Subsector;
struct Line;
struct player_t;
struct FCheckPosition;
struct Secplane;
struct FStrifeDialogueNode;
struct FDropItem;
struct FTranslatedLineTarget;
struct FTraceResults;
struct FLineTraceData;
struct FRailParams;

// Spawn heights that are markers, compared exactly: on the floor, hanging from the ceiling, and
// at a random height between them.
constexpr double ONFLOORZ = -2147483648.0;
constexpr double ONCEILINGZ = 2147483647.0;
constexpr double FLOATRANDZ = 2147483646.0;

// The light-sample cache position of an actor whose light was never sampled: far from any map,
// so the renderer samples on the first frame.
constexpr double ACTOR_LIGHT_UNSAMPLED = -12345678.0;

class AActor : public DThinker
{
	DECLARE_CLASS(AActor, DThinker)
	DECLARE_POINTERS
public:
	// The native constructor: runs on memory that already holds the class defaults, and only
	// sets up what the native part owns (see TNativeConstructor below).
	AActor();
	~AActor() override;

	// ---- virtual slots; 0 to 11 are DThinker's ----
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	// Every reference to the old object, but not the list links: the actor keeps its place in
	// the sector and thing-id lists whoever comes after it.
	size_t PointerSubstitution(DObject *oldObject, DObject *newObject, bool nullOnFail) override;
	void EnableNetworking(bool enable) override;
	void Tick() override;
	void PostBeginPlay() override;
	void CallPostBeginPlay() override;
	void PostSerialize() override;
	// 12: the native behind the script virtual BeginPlay.
	virtual void BeginPlay();
	// 13, 14: activation by a line special or a script; the activator may be null.
	virtual bool Activate(AActor *activator);
	virtual bool Deactivate(AActor *activator);
	// 15: turns a living actor into a corpse.
	virtual void Die(AActor *source, AActor *inflictor, int dmgflags, FName MeansOfDeath);
	// 16, 17: damage adjusters; the result is the damage, -1 for none.
	virtual int DoSpecialDamage(AActor *target, int damage, FName damagetype);
	virtual int TakeSpecialDamage(AActor *inflictor, AActor *source, int damage, FName damagetype);
	// 18: the skull-fly impact; true keeps flying.
	virtual bool Slam(AActor *victim);
	// 19: gravity and sinking while above the floor.
	virtual void FallAndSink(double grav, double oldfloorz);
	// 20: the script virtual "GetMaxHealth", 100 when the class has none.
	virtual int GetMaxHealth(bool withupgrades) const;
	// 21: the plain teleport-style move.
	virtual void SetOrigin(double x, double y, double z, bool moving);

	// The actor's own script virtual BeginPlay when its class overrides it, else slot 12.
	void CallBeginPlay();
	void CallDeactivate(AActor *activator);
	// Takes the actor out of the level's kill, item and secret totals.
	void ClearCounters();
	// What a removal asks for: a player's own body and an item its live owner holds stay;
	// anything else leaves the level's totals and is destroyed.
	void SafeRemove();
	// Takes the actor out of its sector's thing list and the blockmap. With a context, the
	// sector node lists are handed to the following LinkToWorld instead of being released.
	void UnlinkFromWorld(FLinkContext *ctx = nullptr);
	// Puts the actor into the thing list of the sector at its position (or `sector`) and into
	// every block its box overlaps; defined by the play simulation (src/simulation/actors/worldlinks.cpp).
	void LinkToWorld(FLinkContext *ctx, bool spawningMapThing = false, Sector *sector = nullptr);
	// Rebuilds a sector node list (`sectorList` picks the sectors' list) for the box of `radius`
	// around the actor from the nodes of `oldList`; returns the new head, the actor's own sector
	// first (worldlinks.cpp).
	FSectorNode *BuildTouchingSectorList(FSectorNode *oldList, FSectorNode *Sector::*sectorList,
	                                     double radius);
	// Refreshes the portal node lists the renderer draws the actor through (secnode.cpp).
	void UpdateRenderSectorNodes();
	// Moves a map-spawned thing off the lines it straddles; true when it moved (worldlinks.cpp).
	bool FixMapThingPosition();
	// The floor and ceiling under the actor (floorz, ceilingz, dropoffz and their sectors and
	// textures), over its whole box (FindFlags); positioncheck.cpp.
	void FindFloorCeiling(int flags = 0);
	// ---- position checks and moves (src/simulation/actors/positioncheck.cpp, actormove.cpp) ----
	// Whether the actor may stand at `at` (its present z), filling `tm` with what it finds;
	// the blocker, if any, is left in BlockingMobj or BlockingLine.
	bool CheckPosition(const DVector2 &at, FCheckPosition &tm, bool actorsonly = false);
	bool CheckPosition(const DVector2 &at, bool actorsonly = false);
	// Whether the actor at `z` is on the top (under the bottom) of a solid 3D floor whose model
	// has sector actions; those record the blocking sectors and, with `trigger`, run the
	// actions (src/simulation/actors/ffloorqueries.cpp).
	bool CheckFor3DFloorHit(double z, bool trigger);
	bool CheckFor3DCeilingHit(double z, bool trigger);
	// True when no actor is in the way vertically; the blocker goes to *onmobj.
	bool TestMobjZ(bool quick = false, AActor **onmobj = nullptr);
	// Whether the actor fits where it is.
	bool TestMobjLocation();
	// Moves the actor to `newpos` under the world's rules; false leaves it where it was.
	bool TryMove(const DVector2 &newpos, int dropoff, const Secplane *onfloor, FCheckPosition &tm,
	             bool missileCheck = false);
	bool TryMove(const DVector2 &newpos, int dropoff, const Secplane *onfloor = nullptr,
	             bool missileCheck = false);
	// Whether TryMove would succeed (CheckMoveFlags), without moving.
	bool CheckMove(const DVector2 &pos, FCheckPosition &tm, int flags = 0);
	bool CheckMove(const DVector2 &pos, int flags = 0);
	// The collision hooks, through the classes' script overrides when they have them.
	static bool CallCanCollideWith(AActor *mover, AActor *other);
	// Whether some class answers CanCollideWith in script (see AnyClassOverrides).
	static bool CanCollideWithInScript();
	static void CallCollidedWith(AActor *mover, AActor *other);
	static bool CallCanCrossLine(AActor *mover, Line *line, const DVector3 &next);
	// Enters `state` and runs through the zero-tic states after it, calling each one's action
	// function unless `nofunction`; false when the actor was destroyed on the way (a null or
	// unusable state, or an action). Defined by the play simulation (src/simulation/actors/actorstates.cpp).
	bool SetState(FState *state, bool nofunction = false);
	// type 0 enters "Greetings", 1 "Yes", 2 "No"; false when the class has no such state
	// (src/simulation/actors/conversationtalk.cpp).
	bool SetConversationState(int type);
	// Starts a conversation with the speaker straight ahead or 5.625 degrees to a side; true
	// when one started.
	bool TalkToFacing();
	// The script virtual Touch with the toucher; nothing when the class has none
	// (src/simulation/actors/uselines.cpp).
	void CallTouch(AActor *toucher);
	// Runs the current state's action when the state asked to run it at once (NoDelay) and the
	// actor has not ticked yet; false when the actor was destroyed (src/simulation/actors/actortic.cpp).
	bool CheckNoDelay();
	// The interpolation starts over: the previous position, angles and portal group are the
	// current ones.
	void ResetInterpolation();

	// The actor a pointer selector names from this one: itself for 0
	// (src/simulation/world/actorpointers.cpp).
	AActor *GetPointer(int selector);
	// ---- missiles, bounces, water and teleport moves (src/simulation/actors/missileimpact.cpp,
	// bounces.cpp, waterdepth.cpp, teleportmove.cpp, missiles.cpp) ----
	// The missile stops against `line` or `target` (either may be null) and enters its death.
	void ExplodeMissile(Line *line, AActor *target, bool onsky = false, FName deathtype = NAME_None);
	int GetMissileDamage(int mask, int add);
	// One homing step towards `tracer`; false once there is nothing left to seek.
	bool SeekerMissile(bool precise, bool usecurspeed, double thresh, double turnMax);
	// The steering step of the seeker actions: SeekerMissile, with `vertical` steering the
	// vertical speed too.
	bool SeekTracer(bool precise, bool vertical, double thresh, double turnMax)
	{
		return SeekerMissile(precise, vertical, thresh, turnMax);
	}
	bool CanSeek(AActor *target) const;
	// True when the missile is not reflected by `thing`; else `angle` is the reflected one.
	bool AdjustReflectionAngle(AActor *thing, double &angle);
	void PlayBounceSound(bool onfloor);
	bool CallSlam(AActor *victim);
	// The script virtuals SpecialMissileHit and SpecialBounceHit; -1 when the class has none.
	int CallSpecialMissileHit(AActor *victim);
	int CallSpecialBounceHit(AActor *bounceMobj, Line *line, const Secplane *plane);
	bool BounceWall();
	bool BounceActor(AActor *blocker, bool ontop);
	bool ReflectOffActor(AActor *blocker);
	// True when the bounce ended the flight.
	bool BouncePlane(const Secplane &plane);
	// Sets waterlevel and waterdepth; the water surface found, the lowest float when none.
	double UpdateWaterDepth(bool splash);
	void AdjustFloorClip();
	// AdjustFloorClip for an actor without SPECIALFLOORCLIP (whose clip its own code sets).
	void AdjustFloorClipUnlessSpecial();
	void CallFallAndSink(double grav, double oldfloorz);
	// The vertical move of one tic, landing on the floor and stopping at the ceiling; `oldfloorz`
	// is the floor height before the horizontal move (src/simulation/actors/tickmovement.cpp).
	void ZMovement(double oldfloorz);
	// Turns a ground move on a slope into one along it (a slope too steep pushes back); the
	// floor plane the move stays on, or none (src/simulation/actors/slidebounce.cpp).
	const Secplane *SlopeWalkPlane(DVector2 &move);
	// Append to the moving planes' list of stacked actors those resting on, or hanging under,
	// this one (src/simulation/actors/sectorcrush.cpp).
	void CollectThingsAbove();
	void CollectThingsBelow();
	// z alone moved by one tic of vertical movement, as the blocker check looks ahead.
	void PredictZMove();
	// The floor's friction for the actor and the move factor that goes with it; GetFriction
	// adds the speed rule of sludge to the move factor.
	double FloorFriction(double *movefactor = nullptr);
	double GetFriction(double *movefactor = nullptr);
	void CheckFakeFloorTriggers(double oldz, bool oldz_has_viewheight = false);
	// The splash and landing of water and terrain (src/simulation/actors/waterdepth.cpp): true when the
	// actor landed in liquid.
	bool HitFloor();
	bool HitWater(Sector *sec, const DVector3 &pos, bool checkabove, bool alert, bool force);
	void UpdateWaterLevel(bool splash);
	int GetFloorTerrain() const;
	// The corpse landing and the gib health (src/simulation/actors/corpses.cpp).
	void Crash();
	// The level's corpse queue: queuing destroys the oldest corpses beyond sv_corpsequeuesize.
	void A_QueueCorpse();
	void A_DeQueueCorpse();
	// The death drop: the corpse stops blocking and, with `drop`, its items fall.
	void A_NoBlocking(bool drop);
	// The script function A_DropItem of Actor; null without one.
	AActor *A_DropItem(PClassInfo *type, int amount, int chance);
	// The actor stops blocking and drops each entry of `drops` that names an actor class.
	void DropBlockAndItems(FDropItem *drops);
	int GetGibHealth();
	// The missile spawn family (src/simulation/actors/missiles.cpp); this actor is the shooter.
	AActor *SpawnMissile(AActor *dest, PClassInfo *type, AActor *owner = nullptr);
	// The missile's SeeSound as it leaves: on itself, or with SPAWNSOUNDSOURCE on the spawner
	// (at the missile's spot when there is none, unless its sector is silent).
	static void PlaySpawnSound(AActor *missile, AActor *spawner);
	AActor *SpawnMissileZ(double z, AActor *dest, PClassInfo *type);
	AActor *OldSpawnMissile(AActor *dest, PClassInfo *type, AActor *owner);
	AActor *SpawnMissileAngleZSpeed(double z, PClassInfo *type, double angle, double vz, double speed,
	                                AActor *owner = nullptr, bool checkspawn = true);
	AActor *SpawnMissileZAimed(double z, AActor *dest, PClassInfo *type);
	AActor *SpawnSubMissile(PClassInfo *type, AActor *dest);
	// An angle of 1e37 is the shooter's own; *missileOut gets the missile even when it exploded
	// at once.
	AActor *SpawnPlayerMissile(PClassInfo *type, double angle = 1e37, double x = 0, double y = 0,
	                           double z = 0, AActor **linetarget = nullptr, AActor **missileOut = nullptr,
	                           bool nofreeaim = false, bool noautoaim = false, int aimflags = 0);
	// Whether the fresh missile survives its first position; it is moved up to `maxdist` ahead.
	bool CheckMissileSpawn(double maxdist);
	// Places the actor at `pos` ignoring walls; actors in the way are telefragged or refuse.
	bool TeleportMove(const DVector3 &pos, bool telefrag, bool modifyactor = true);
	void TelefragBlockers(bool sparePlayers);

	// ---- spawning (src/simulation/actors/actorspawn.cpp) ----
	// The only way an actor comes into being: created from the class defaults, linked as a
	// thinker of `level` and set up at `pos` (z may be one of the ONFLOORZ markers). Null only
	// for an abstract class; a null class is a recoverable error. The actor is returned even
	// when its BeginPlay destroyed it.
	static AActor *Spawn(FLevelLocals *level, PClassInfo *type, const DVector3 &pos, bool allowReplacement,
	                     bool spawningMapThing = false);
	int SpawnHealth() const;
	static double GetDefaultSpeed(PClassInfo *type);
	// ---- teleporting (src/simulation/world/teleporters.cpp) ----
	// Moves the actor to `pos` (z may be ONFLOORZ) facing `angle`, with the ETeleFlags fog,
	// freeze, zoom, height and velocity rules; false when it stays where it was.
	bool Teleport(const DVector3 &pos, double angle, int flags);
	// The source (`beforeTele`) or destination fog of the actor's class at `pos`, raised by the
	// game's fog height unless the actor is a missile; with `setTarget` the fog targets it.
	void SpawnTeleportFog(const DVector3 &pos, bool beforeTele, bool setTarget);
	void SetIdle(bool nofunction = false);
	void HandleSpawnFlags();
	void FinishMapSpawn();
	bool CallActivate(AActor *activator);
	// A respawning item's move back to its spawn spot, placed as its map thing was.
	void A_RestoreSpecialPosition();
	// The ambient sounds: `ActiveSound` on the voice channel, the script variables "HowlSound"
	// and "PushSound" on the body channel, each only when not already playing there
	// (src/simulation/actors/actornatives.cpp).
	void PlayActiveSound();
	void Howl();
	void PlayPushSound();
	// An item of `type` spawned and offered to this actor; null when refused.
	AActor *GiveInventoryType(PClassInfo *type);

	// ---- thing ids and the inventory chain (src/simulation/records/thingids.cpp) ----
	void AddToHash();
	void RemoveFromHash();
	void ChangeTid(int newtid);
	// The first item of the chain of that class (or a subclass); a dead link ends the chain.
	AActor *FindInventory(PClassInfo *type, bool subclass = false);
	AActor *FindInventoryByName(FName type, bool subclass = false);
	void DestroyAllInventory();
	// True unless this is an Inventory item with a live owner.
	bool IsNotOwnedInventory() const;
	bool CallUseInventory(AActor *item);
	// The script Actor.DropInventory: the item dropped, or null.
	AActor *DropInventory(AActor *item, int amount = -1);
	int AbsorbDamage(int damage, FName type, AActor *inflictor, AActor *source, int flags);
	int GetModifiedDamage(FName type, int damage, bool passive, AActor *inflictor, AActor *source, int flags);
	int ApplyDamageFactor(FName type, int damage) const;

	// ---- utilities of the play simulation (src/simulation/actors/actorutilities.cpp, maplookups.cpp) ----
	// Carries the actor through the linked ceiling portals it stands at or above, else the
	// floor portals it is below; a linked actor is relinked where it ends.
	void CheckPortalTransition(bool islinked = true);
	// The actor's position seen from the portal group of the point `height` above it, and the
	// sector there.
	DVector3 GetPortalEyePosition(double height, Sector **outSector = nullptr);
	// The exit action of `oldsec` and the enter (and plane hit) actions of the current sector.
	void RunSectorTransitionActions(Sector *oldsec);
	// The tag (a "$" tag from the string table), else `def`, else the class name.
	FString GetTag(const char *def = nullptr) const;
	// A non-empty text becomes the tag; an empty or null one clears it.
	void SetTag(const char *text);
	FString GetCharacterName() const;
	// Whether `target` lies within `fov` degrees to either side of the actor's yaw.
	bool CheckFov(AActor *target, double fov);
	// The first acceptable target met in the blockmap rings around the actor out to `distance`
	// blocks; `halfPlane` keeps to what lies ahead, a positive `fov` to that cone.
	AActor *RoughMonsterSearch(int distance, bool onlySeekable, bool halfPlane, double fov);
	// The damage adjusters through the class's script overrides when it has them.
	int CallDoSpecialDamage(AActor *target, int damage, FName damagetype);
	int CallTakeSpecialDamage(AActor *inflictor, AActor *source, int damage, FName damagetype);

	// ---- friendship, teams and species (src/simulation/actors/friendship.cpp) ----
	int GetTeam(); // 255 for none
	bool isTeammate(AActor *other);
	FName GetSpecies();
	bool isFriend(AActor *other);
	bool isHostile(AActor *other);
	// Whether a monster search (this actor searching) may take `candidate` as its target.
	bool IsAcceptableTarget(AActor *candidate);
	void CopyFriendliness(AActor *other, bool changeTarget, bool resetHealth = true);
	bool CountsAsFast();
	bool IsAliveWithSeeState() const;

	// ---- damage and death (src/simulation/actors/damage.cpp, death.cpp) ----
	// The one entry point of every hit: the class's script DamageMobj when it has one, else the
	// native. Returns the damage taken, 0 when none was.
	int CallDamageMobj(AActor *inflictor, AActor *source, int damage, FName mod, int flags = 0,
	                   double angle = 0);
	int DamageMobj(AActor *inflictor, AActor *source, int damage, FName mod, int flags = 0, double angle = 0);
	bool TriggerPainChance(FName mod, bool forcedPain, bool reportState);
	bool OkayToSwitchTarget(AActor *other);
	bool CallOkayToSwitchTarget(AActor *other);
	void CallDie(AActor *source, AActor *inflictor, int dmgflags, FName MeansOfDeath);
	static void PrintObituary(AActor *victim, AActor *inflictor, AActor *attacker, int dmgflags,
	                          FName MeansOfDeath);

	// ---- the monster AI (src/simulation/actors/monstermove.cpp, monsterlook.cpp, monsterattack.cpp,
	// monsterchase.cpp) ----
	// One step in `movedir`; true when the actor moved or the lines it used count as success.
	bool MonsterMove();
	void RandomChaseDir();
	void A_Wander(int flags = 0);
	bool IsVisible(AActor *other, bool allaround, const struct FLookParams *params = nullptr);
	bool LookForPlayers(bool allaround, const struct FLookParams *params = nullptr);
	// A noise made by this actor, on behalf of `target`: the monsters that hear it go after it.
	void SoundAlert(AActor *target, bool splash = false, double maxdist = 0);
	void A_Look();
	bool CheckMeleeRange(double range = -1);
	bool CheckMissileRange();
	void FaceTarget();
	void ShadowAimJitter(AActor *other, bool vertical, double limit, double newValue);
	void A_Pain();
	// Turns towards `other` by at most maxTurn (0: all the way) and, with maxPitch up to 180,
	// pitches towards the point of it the FACE_ flags choose (src/simulation/actors/monsterattack.cpp).
	void A_Face(AActor *other, double maxTurn, double maxPitch, double angleOffset, double pitchOffset,
	            int faceFlags, double zOffset);
	// A class boss of a cooperative game starts with five times its health (once).
	void A_ClassBossHealth();
	// The chase step, guarded against running inside itself.
	void DoChase(bool fastchase, FState *meleestate, FState *missilestate, bool playactive,
	             bool nightmarefast, bool dontmove, int flags);
	void ChaseCore(bool fastchase, FState *meleestate, FState *missilestate, bool playactive,
	               bool nightmarefast, bool dontmove, int flags);
	int GetDefaultReactionTime() const;
	// ---- aiming, hitscans, rails, explosions, puffs and blood (src/simulation/actors/hitscan.cpp,
	// railattack.cpp, radiusattack.cpp, puffs.cpp); this actor shoots, explodes or bleeds ----
	// The pitch to shoot at along `angle` to hit what auto-aim finds (the actor's own pitch when
	// nothing), with the aimed-at actor in *pLineTarget when given.
	double AimLineAttack(double angle, double distance, FTranslatedLineTarget *pLineTarget = nullptr,
	                     double vrange = 0, int flags = 0, AActor *target = nullptr,
	                     AActor *friender = nullptr);
	// The pitch of a player's hitscan: up to three auto-aim traces, straight, then 5.625 degrees
	// to either side (src/simulation/actors/playernatives.cpp).
	double BulletSlope(FTranslatedLineTarget *pLineTarget = nullptr, int aimflags = 0);
	// A bullet: the puff it left (null for none), what it hit in *victim, the damage dealt in
	// *actualdamage.
	AActor *LineAttack(double angle, double distance, double pitch, int damage, FName damageType,
	                   PClassInfo *pufftype, int flags = 0, FTranslatedLineTarget *victim = nullptr,
	                   int *actualdamage = nullptr, double sz = 0, double offsetforward = 0,
	                   double offsetside = 0);
	AActor *LineAttackByPuffName(double angle, double distance, double pitch, int damage, FName damageType,
	                             FName pufftype, int flags = 0, FTranslatedLineTarget *victim = nullptr,
	                             int *actualdamage = nullptr);
	bool LineTrace(double angle, double distance, double pitch, int flags, double sz, double offsetforward,
	               double offsetside, FLineTraceData *outdata);
	AActor *PickActorOnLine(uint32_t actorMask, uint32_t wallMask, double angle, double distance,
	                        double pitch);
	// The eye height shots start from.
	double AttackZ() const;
	void TraceBleed(int damage, AActor *missile);
	// The blood class of kind 0 (blood), 1 (splatter) or 2 (axe splatter): the script
	// GetBloodType when the class has one, else the engine's classes of those names; replaced
	// for the level (src/simulation/actors/puffs.cpp).
	PClassInfo *CallGetBloodType(int kind);
	void TraceBleedAngle(int damage, double angle, double pitch);
	void DoMissileDamage(AActor *victim);
	void RailAttack(FRailParams *params);
	// Whether a shot at the live target would hit one of this friendly monster's friends first.
	bool HitFriend();
	// A monster's rail at its target, aimed and led as the original games' rail monsters are.
	void A_MonsterRail();
	int RadiusAttack(AActor *bombsource, int bombdamage, double bombdistance, FName bombmod, int flags,
	                 double fulldamagedistance, FName species);
	int GetRadiusDamage(AActor *thing, int damage, double distance, double fulldmgdistance, bool oldradiusdmg,
	                    bool circular);
	AActor *SpawnPuff(PClassInfo *pufftype, const DVector3 &pos, double hitdir, double particledir,
	                  int updown, int flags = 0, AActor *victim = nullptr);
	void SpawnBlood(const DVector3 &pos, double dir, int damage);
	void BloodSplatter(const DVector3 &pos, double hitangle, bool axe);
	// This is the ripping missile; `bleeder` bleeds beside it.
	void RipperBlood(AActor *bleeder);
	// The splash where a trace crossed water, for the puff (or this shooter).
	void SplashOnTrace(const FTraceResults &res, AActor *puff);
	void DecalOnTrace(const FTraceResults &res);

	// ---- looking for targets by thing id and among monsters (src/simulation/actors/monsterlook.cpp) ----
	bool LookForTID(bool allaround, const struct FLookParams *params = nullptr);
	bool LookForEnemies(bool allaround, const struct FLookParams *params = nullptr);
	bool LookForMonsters();
	void A_LookEx(int flags, double minseedist, double maxseedist, double maxheardist, double fov,
	              FState *seestate);
	void A_Look2();
	// ---- corpse raising and boss death (src/simulation/actors/corpseraise.cpp, bossdeath.cpp) ----
	// The corpse's Raise state, null while it cannot be raised.
	FState *GetRaiseState();
	void Revive();
	// The raiser's and then the corpse's script CanResurrect; true when neither refuses.
	static bool CallCanResurrect(AActor *raiser, AActor *corpse);
	bool CanRaise();
	// Raises this corpse for `raiser` (may be null); flags 0x1 copy its friendliness, 0x2 skip
	// the room check.
	bool RaiseActor(AActor *raiser, int flags);
	bool A_CheckForResurrection(bool usevilestates, FState *state, FSoundIndex sound);
	void A_VileChase();
	// True when no other living (or frozen) actor of this boss's kind is left.
	bool CheckBossDeath();
	void A_BossDeath();
	// ---- using and touching (src/simulation/actors/uselines.cpp) ----
	// Whether a wall between the two points keeps this actor from reaching what is behind it.
	bool CheckUseBlocked(const DVector2 &start, const DVector2 &end);
	bool UsePuzzleItem(int number);
	// ---- morphing (src/simulation/actors/morphing.cpp) ----
	// Swaps every reference, the player and the inventory from this actor to `morph`, or back
	// when `morph` is this actor's other form; false when the pair may not swap.
	bool MorphInto(AActor *morph);
	// ---- poison (src/simulation/actors/poison.cpp) ----
	// Stores poison from `inflictor` for the actor's own tic to deal, unless invulnerability
	// keeps it out; the inflictor's additive flags add to what is stored.
	void PoisonMobj(AActor *inflictor, AActor *source, int damage, int duration, int period, FName type);

	// ---- healing (src/simulation/actors/healing.cpp) ----
	// The health a player body may be healed to for `max` (0 or less: its own maximum), with a
	// morphed body's morph style.
	int GetHealLimit(int max);
	// Heals by `amount` (negative: to that percentage of the limit) up to the limit for `max`
	// (a non-player's is its spawn health); true when health was given.
	bool GiveBody(int amount, int max = 0);

	// ---- angles, view offsets and visibility (src/simulation/actors/actorview.cpp) ----
	// EAngleSetFlags: 0x1 clamp a non-player's pitch to -89..89, 0x2 interpolate, 0x4 hand a
	// player's change to its next think as a pending offset.
	void SetAngle(double value, int flags);
	void SetPitch(double value, int flags);
	void SetRoll(double value, int flags);
	void SetViewAngle(double value, int flags);
	void SetViewPitch(double value, int flags);
	void SetViewRoll(double value, int flags);
	// The field of view of a frame drawn from this actor, `ticFrac` (0..1) of the way from the
	// previous tic's.
	double GetCameraFOV(double ticFrac);
	// Whether the local player looks through this actor.
	bool CheckLocalView();
	// A player body's sprite and scale as the renderers draw it: the skin's scale, and the crouch
	// sprite (or half height) of a crouched player (src/simulation/actors/playerclasses.cpp).
	void ApplyPlayerSkinScale(int &spritenum, DVector2 &scale);
	// Moves every player's, sector's and object's reference from the old pawn to the new one;
	// nothing unless both are distinct player pawns (src/simulation/actors/playerpawn.cpp).
	static void ReplacePawnReferences(AActor *oldPawn, AActor *newPawn, bool alsoDefaults);
	// Puts a player body into its idle state through the pawn's script PlayIdle.
	void CallPlayIdle();
	// A player body landed hard on `onmobj` (null for the floor): the squat of the view, then,
	// unless the player is being predicted, falling damage and the grunt.
	void PlayerLandedOnThing(AActor *onmobj);
	bool ShouldRenderLocally() const { return !nolocalrender; }
	// The renderers' tests for the local view: team and player-class visibility, and the
	// visible-angle window seen from the view position `viewpos` of portal group `viewgroup`.
	bool IsVisibleToPlayer();
	// The attached dynamic lights (attachedlights.cpp in the play simulation): rebuilt from the
	// script lights, the class's frame lights and the state's lights; one made to follow a
	// definition; all released; a script light's index by name (-1 none, or a new one).
	void UpdateAttachedLights();
	void AttachLightDefinition(unsigned index, const FLightDefaults *def);
	void DeleteAttachedLights();
	int FindUserLight(FName name, bool create);
	bool IsInsideVisibleAngles(const DVector3 &viewpos, int viewgroup);
	// The shade colour (0xRRGGBB) with its nearest palette index.
	void SetShade(uint32_t rgb);
	// The named translation; None restores the class default's, an unknown name changes nothing.
	void A_SetTranslation(FName name);

	// Reads an actor pointer field the way every reader must: a pointer to a destroyed object is
	// cleared in place and reads as null.
	template <class T> static T *Checked(T *&field)
	{
		if (field != nullptr && field->IsDestroyed()) field = nullptr;
		return field;
	}

	// ---- the record, in declaration order ----
	// First what every actor's tic and every blocking test over a block's actors read, then what
	// a moving or chasing actor reads, then the rest (drawing, scripts, sounds, deaths). A
	// level's records leave the cache between tics, and a crowd's are several times the cache:
	// each line a tic touches is a wait. The first member sits at ActorMembersStart.
	DVector3 pos; // z is the bottom of the actor
	// Beside the position: every blocking test over the actors of a block reads the three.
	double radius, Height;
	uint32_t flags, flags2, flags3, flags4, flags5, flags6, flags7, flags8, flags9;
	uint32_t ThruBits;
	DVector3 Vel;
	Sector *CurSector;
	double floorz, ceilingz, dropoffz;
	FState *curstate;
	int32_t tics; // -1 forever
	int32_t health;
	player_t *player;
	AActor *alternative; // the other form of a morphed actor
	AActor *Inv;         // first item of the inventory chain, whose effects every tic runs
	VMFunction *DamageFunc;
	int32_t Damage; // negative: DamageFunc computes it
	uint32_t freezetics;
	double waterdepth;
	int32_t waterlevel; // 0 none, 1 feet, 2 waist, 3 under
	uint8_t boomwaterlevel;
	uint8_t effects; // EActorEffects
	uint8_t fountaincolor;
	uint8_t smokecounter;
	AActor *BlockingMobj;
	// Every solid actor standing on its floor looks at this sector's floor for the slope slide.
	Sector *floorsector;
	Line *MovementBlockingLine;
	Sector *Blocking3DFloor, *BlockingCeiling, *BlockingFloor;
	int32_t PoisonDurationReceived, PoisonPeriodReceived;
	DVector3 LastRenderPos; // FLT_MAX on every axis after spawning
	// The walk that keeps the last place reads and writes these beside the position.
	double pitch, angle, roll;             // degrees; pitch positive looking down
	DVector3 Prev;                         // previous position, for interpolation
	double PrevPitch, PrevAngle, PrevRoll; // previous angles
	double PrevFOV;
	double CameraFOV;
	int32_t PrevPortalGroup;
	int8_t visdir;
	int16_t movecount;
	// Moving, relinking and chasing.
	AActor *snext;         // next actor in the sector's thing list
	AActor **sprev;        // the link that points at this actor there
	FBlockLink *blockNode; // first blockmap link; its chain holds all of them
	Subsector *subsector;
	FSectorNode *touchingSectors;
	FSectorNode *touchingRenderSectors;
	FSectorNode *SectorPortalNodes;
	FSectorNode *RenderNodes;
	double renderradius;
	Line *BlockingLine;
	Sector *ceilingsector;
	FTexHandle floorpic;
	FTexHandle ceilingpic;
	int32_t floorterrain;
	double Floorclip;
	double Speed, FloatSpeed;
	double MaxDropOffHeight, MaxStepHeight, MaxSlopeSteepness;
	double Gravity, Friction, pushfactor;
	AActor *target, *lastenemy, *LastHeard;
	AActor *goal;
	AActor *tracer;
	AActor *master;
	uint8_t movedir; // 0..7 east counter-clockwise, 8 none
	int16_t strafecount;
	int32_t reactiontime;
	int32_t threshold;
	uint32_t BounceFlags; // EActorBounceFlags
	int32_t Mass;
	FName Species;
	double projectilepassheight;
	int32_t lastbump;
	// What a state change writes and reads (the frame, its brightness, the spawn state's
	// sprite), and what every chase reads of its states, its hate and its reach.
	int32_t sprite;
	uint8_t frame;
	uint32_t renderflags;
	int32_t TIDtoHate;
	FState *SpawnState, *SeeState, *MeleeState, *MissileState;
	double meleerange;
	// Drawing, scripts, sounds, deaths and the rarer actions.
	double SpriteAngle;
	double SpriteRotation;
	DVector2 AutomapOffsets;
	double viewpitch, viewangle, viewroll; // view offsets when viewed through
	DViewPosition *ViewPos;                // destroyed with the actor
	DVector2 Scale;
	double Alpha;
	FBlendStyle RenderStyle;
	FTexHandle picnum;
	uint32_t fillcolor; // RGB in the low 24 bits, the nearest palette index in the top byte
	FTranslationHandle Translation;
	uint32_t RenderRequired, RenderHidden;
	bool nolocalrender;
	uint32_t renderflags2;
	float VisibleStartAngle, VisibleStartPitch, VisibleEndAngle, VisibleEndPitch;
	DVector2 SpriteOffset;
	DVector3 WorldOffset;
	DActorModelData *modelData;
	DBoneComponents *boneComponentData; // the poses of its skeletal models, kept between draws
	uint8_t hasmodel;                   // non-zero: the renderer looks up models for this actor
	double CameraHeight;
	double RadiusDamageFactor, SelfDamageFactor;
	double StealthAlpha;
	int32_t WoundHealth;
	int32_t projectileKickback;
	int32_t special1, special2;
	double specialf1, specialf2;
	uint32_t VisibleToTeam; // team plus one; 0 everyone
	int32_t weaponspecial;
	int32_t DefThreshold;
	int16_t LightLevel;
	uint16_t SpawnAngle;
	AActor *LastLookActor;
	DVector3 SpawnPoint;
	int32_t StartHealth;
	uint8_t WeaveIndexXY, WeaveIndexZ;
	uint16_t skillrespawncount;
	AActor *damagesource;
	int32_t tid;
	int32_t special;
	int32_t args[5];
	int32_t accuracy, stamina;
	AActor *TIDHashNext;
	AActor **TIDHashPrevLink;
	uint8_t MinMissileChance;
	int8_t LastLookPlayerNumber;
	uint32_t SpawnFlags;
	double meleethreshold, maxtargetrange, missilechancemult;
	double bouncefactor, wallbouncefactor;
	double ShadowAimFactor, ShadowPenaltyFactor;
	int32_t bouncecount;
	int32_t FastChaseStrafeCount;
	int32_t lastpush;
	int32_t activationtype;
	int32_t Score;
	FString *Tag; // shared; a leading "$" names a string-table entry
	int32_t DesignatedTeam;
	int32_t friendlyseeblocks;
	int32_t PoisonDamage;
	FName PoisonDamageType;
	int32_t PoisonDuration, PoisonPeriod;
	int32_t PoisonDamageReceived;
	FName PoisonDamageTypeReceived;
	AActor *Poisoner;
	uint32_t InventoryID;
	uint8_t FloatBobPhase;
	uint8_t FriendPlayer; // player plus one
	double FloatBobStrength, FloatBobFactor;
	uint32_t BloodColor;
	FTranslationHandle BloodTranslation;
	FSoundIndex SeeSound, AttackSound, PainSound, DeathSound, ActiveSound, UseSound, BounceSound,
	    WallBounceSound, CrushPainSound;
	int16_t PainChance;
	int32_t PainThreshold;
	FName DamageType, DamageTypeReceived;
	double DamageFactor, DamageMultiply;
	FName PainType, DeathType;
	PClassInfo *TeleFogSourceType, *TeleFogDestType;
	int32_t RipperLevel, RipLevelMin, RipLevelMax;
	int32_t ConversationRoot;
	FStrifeDialogueNode *Conversation;
	FDecalBase *DecalGenerator;
	TDynArray<FLightSource *> AttachedLights; // made from the light definitions
	TDynArray<FLightDefaults *> UserLights;   // attached by scripts; owned
	int32_t SpawnTime;
	uint32_t SpawnOrder;
	int32_t UnmorphTime, MorphFlags, PremorphProperties;
	PClassInfo *MorphExitFlash;
	double LandingSpeed;
	DVector3 LightSamplePos; // ACTOR_LIGHT_UNSAMPLED on every axis until sampled
	uint64_t LightSample;    // the renderer's cached sample, opaque here
	// The renderer's own mark, outside play state (no savegame, digest or script sees it): this
	// missile was once drawn clear of its shooter's eye and is no longer hidden near it.
	bool RenderNearShooterChecked = false;
};

// Where an actor's own members begin in its record, after the thinker's header and links: the
// record's first member sits there. Code that keeps or copies the members as bytes (the
// construction over the class defaults, the player prediction's backup) starts here, so that
// it holds whatever the members' order.
constexpr size_t ActorMembersStart = sizeof(DThinker);

// The script function a class puts in the place of the virtual `name`, or null when the class
// keeps the native one or has no such virtual.
VMFunction *ScriptVirtualOverride(const DObject *self, FName name);

// A virtual the play code asks about for every pair of actors a move meets: its name's place in
// each class's table of answers is found once, when the hook is made.
struct FScriptHook
{
	explicit FScriptHook(const char *name);
	FName Name;
	unsigned Slot;
	// AnyClassOverrides's last answer, and the class count and virtuals it was found for.
	mutable bool AnyOverride = true;
	mutable unsigned ScannedGeneration = 0;
	mutable unsigned ScannedClasses = 0;
};
// AnyClassOverrides's scan of every class, made again after classes come or virtuals change.
bool ScanClassOverrides(const FScriptHook &hook);
// Whether any class puts a script function in the place of the hook's virtual: while none does,
// asking the hook of any actor answers as the native virtual and does nothing else. Asked for
// every pair a move meets: the last scan's answer is given inline.
inline bool AnyClassOverrides(const FScriptHook &hook)
{
	if (hook.ScannedGeneration == PClassInfo::VirtualsGeneration &&
	    hook.ScannedClasses == PClassInfo::AllClasses.Size())
		return hook.AnyOverride;
	return ScanClassOverrides(hook);
}
// The first question of a class about the hook, or one after any class's virtuals changed.
VMFunction *ScriptVirtualOverrideLookUp(const DObject *self, const FScriptHook &hook);
inline VMFunction *ScriptVirtualOverride(const DObject *self, const FScriptHook &hook)
{
	const PClassInfo *cls = self->GetClass();
	if (cls != nullptr && cls->OverrideAnswersValid == PClassInfo::VirtualsGeneration &&
	    hook.Slot < cls->OverrideAnswers.Size())
	{
		const PClassInfo::FOverrideAnswer &answer = cls->OverrideAnswers[hook.Slot];
		if (answer.Known) return answer.Func;
	}
	return ScriptVirtualOverrideLookUp(self, hook);
}

// Spawning copies the class defaults into the memory and then runs the native constructor; the
// record's members of class type (vectors, names, handles) would zero what was copied, so the
// defaults are kept across the construction and only what the constructor owns is fresh.
void ConstructActorKeepingDefaults(void *mem);
template <> struct TNativeConstructor<AActor, false>
{
	static constexpr void (*Get())(void *) { return &ConstructActorKeepingDefaults; }
};

// An animation of a model override.
struct FModelAnimation
{
	int32_t firstFrame;
	int32_t lastFrame;
	int32_t loopFrame;
	float framerate;
	double startFrame;
	int32_t flags;
	double startTic;
	double switchOffset;
};

// The frame position of `anim` at `time` (tics); `looped` (when given) is set when a looping
// animation has wrapped. The model drawing and the script natives that re-time an animation
// both read it.
double ModelAnimationFrame(const FModelAnimation &anim, double time, bool *looped);

// The frame an override blends from: none, two interpolated frames, or a precalculated pose.
struct FModelFrameInfo
{
	enum EKind : uint8_t
	{
		None,
		Interpolated,
		Precalculated,
	};
	EKind Kind = None;
	float inter = 0;
	int32_t frame1 = 0;
	int32_t frame2 = 0;
	TDynArray<float> *Pose = nullptr; // owned; only for Precalculated
};

// One replaced model slot.
struct FModelOverride
{
	int32_t modelID;
	TDynArray<int32_t> surfaceSkinIDs;
};

// The per-actor model override that script code creates; the actor points at it through
// modelData.
class DActorModelData : public DObject
{
	DECLARE_CLASS(DActorModelData, DObject)
public:
	DActorModelData();
	~DActorModelData() override;
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;

	PClassInfo *modelDef;
	TDynArray<FModelOverride> models;
	TDynArray<int32_t> skinIDs;
	TDynArray<int32_t> animationIDs; // -1 none
	TDynArray<int32_t> modelFrameGenerators;
	int32_t flags;
	int32_t overrideFlagsSet, overrideFlagsClear;
	FModelAnimation curAnim;
	FModelFrameInfo prevAnim;
};
