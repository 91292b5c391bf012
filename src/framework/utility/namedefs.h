// The predefined names of the name table (name.h), in index order: the n-th entry gets index n,
// counting from 0. Code uses them as NAME_<id>; xx(id) is a name spelled as its id, xy(id, "text")
// one whose text is no usable identifier. No include guard: each includer defines xx and xy first.
// Engine code uses these indices as constants (type kinds, keywords): never insert, drop or reorder.

// 0
xx(None) xx(Null) xy(Underscore, "_") xx(Super) xx(Object) xx(Actor) xx(Class) xx(Thinker) xx(VisualThinker)
    xx(Crosshairs) xx(Untranslated) xx(Normal) xx(SoulTrans) xx(OptFuzzy) xx(Add) xx(Shaded) xx(AddShaded)
        xx(TranslucentStencil) xx(Shadow) xx(Subtract) xx(Subtractive) xx(FillColor) xx(ColorBlend)
            xx(ColorAdd) xx(Multiply) xx(Name) xx(Clamp) xx(Abs) xx(Random) xx(FRandom) xx(Random2)
                xx(RandomPick) xx(FRandomPick) xx(SetRandomSeed) xx(BuiltinRandomSeed) xx(BuiltinNew)
                    xx(GetClass) xx(GetParentClass) xx(GetClassName) xx(IsAbstract) xx(GetDefaultByType)
                        xx(Floor) xx(Exp) xx(Log) xx(Log10) xx(Ceil) xx(ACos) xx(ASin) xx(ATan) xx(Cos)
                            xx(Sin) xx(Tan) xx(CosH) xx(SinH) xx(TanH) xx(Round) xx(ATan2) xx(VectorAngle)
                                xx(Sqrt) xx(New) xx(Static) xx(Staticconst) xx(ACS_NamedExecuteWithResult)
                                    xy(decorate_internal_int, "__decorate_internal_int__")
                                        xy(decorate_internal_bool, "__decorate_internal_bool__")
                                            xy(decorate_internal_float,
                                               "__decorate_internal_float__") xx(Auto) xx(Weapon) xx(Voice)
                                                xx(Item) xx(Body) xx(SoundSlot5) xx(SoundSlot6) xx(SoundSlot7)
                                                    xx(LevelLocals) xx(Level) xy(menu_cursor, "menu/cursor")
                                                        xy(menu_choose, "menu/choose") xy(menu_backup,
                                                                                          "menu/backup")
                                                            xy(menu_clear, "menu/clear") xy(menu_dismiss,
                                                                                            "menu/dismiss")
                                                                xy(menu_change, "menu/change")
                                                                    xy(menu_advance,
                                                                       "menu/advance") xx(Default) xx(sByte)
                                                                        xx(Byte) xx(Short) xx(uShort) xx(Int)
                                                                            xx(uInt) xx(Bool) xx(uint8)
                                                                                xx(int8) xx(uint16) xx(int16)
                                                                                    xx(Float) xx(Float32)
                                                                                        xx(Float64) xx(Double)
                                                                                            xx(String)
    // 100
    xx(Vector) xx(Map) xx(MapIterator) xx(Array) xx(Function) xx(Include) xx(Sound) xx(State) xx(Fixed)
        xx(Vector2) xx(Vector3) xx(Vector4) xx(Quat) xx(FVector2) xx(FVector3) xx(FVector4) xx(FQuat) xx(let)
            xx(BlockThingsIterator) xx(BlockLinesIterator) xx(ActorIterator) xx(ThinkerIterator) xx(Min)
                xx(Max) xx(Min_Normal) xx(Min_Denormal) xx(Epsilon) xx(Equal_Epsilon) xx(NaN) xx(Infinity)
                    xx(Dig) xx(Min_Exp) xx(Max_Exp) xx(Mant_Dig) xx(Min_10_Exp) xx(Max_10_Exp) xx(self)
                        xx(invoker) xx(stateinfo) xx(DamageFunction) xx(Length) xx(LengthSquared) xx(Sum)
                            xx(Unit) xx(Angle) xx(PlusZ) xx(ToVector) xx(Size) xx(Push) xx(Insert)
                                xx(InsertNew) xx(Remove) xx(Get) xx(GetIfExists) xx(GetValue) xx(GetKey)
                                    xx(SetValue) xx(CheckKey) xx(CheckValue) xx(Value) xx(Copy) xx(Move)
                                        xx(Voidptr) xx(StateLabel) xx(SpriteID) xx(TextureID)
                                            xx(TranslationID) xx(Overlay) xx(IsValid) xx(IsNull) xx(Exists)
                                                xx(SetInvalid) xx(SetNull) xx(Key) xx(Index) xx(Find) xx(Call)
                                                    xx(a) xx(r) xx(g) xx(b) xx(X) xx(Y) xx(Z) xx(W) xx(XY)
                                                        xx(XYZ) xx(Prototype) xx(Void) xx(Label) xx(Pointer)
                                                            xx(Enum) xx(StaticArray) xx(DynArray) xx(Struct)
                                                                xx(ReflectType) xx(MessageBoxMenu) xx(Both)
                                                                    xx(Physical) xx(Visual)
    // 200
    xx(snd_waterlp) xx(snd_output) xx(snd_output_format) xx(snd_speakermode) xx(snd_resampler) xx(AlwaysRun)
        xx(Mainmenu) xx(Episodemenu) xx(Skillmenu) xx(Startgame) xx(StartgameConfirm) xx(StartgameConfirmed)
            xx(Loadgamemenu) xx(Savegamemenu) xx(Optionsmenu) xx(Quitmenu) xx(Savemenu) xx(EndGameMenu) xx(
                HelpMenu) xx(SoundMenu) xx(ConfirmPlayerReset) xx(JoystickOptions) xx(OptionMenuItemSubmenu)
                xx(OptionMenuItemCommand) xx(OptionMenuItemControlBase) xx(OptionMenuItemOptionBase)
                    xx(OptionMenuSliderBase) xx(OptionMenuFieldBase) xx(OptionMenuItemColorPicker)
                        xx(OptionMenuItemStaticText) xx(OptionMenuItemStaticTextSwitchable) xx(
                            Color) xx(Mididevices) xx(Aldevices) xx(Alresamplers) xx(Vkdevices)
                            xx(BuiltinRandom) xx(BuiltinRandom2) xx(BuiltinFRandom) xx(BuiltinNameToClass) xx(
                                BuiltinClassCast) xx(BuiltinFunctionPtrCast) xx(BuiltinFindTranslation)
                                xx(HandleDeprecatedFlags) xx(CheckDeprecatedFlags) xx(ScreenJobRunner) xx(
                                    Action) xx(Doom) xx(Heretic)
                                    xx(Hexen) xx(Strife) xx(Raven) xx(Blood) xx(BloodSplatter) xx(AxeBlood)
                                        xx(Spray) xx(BobPivot3D) xx(Ghost) xx(Reflective) xx(Full)
                                            xx(Additive) xx(Fuzzy) xx(Stencil) xx(AddStencil) xx(Mana)
                                                xx(Armor) xx(Platform) xx(PlatformMetal) xx(Silence)
                                                    xx(Lava) xx(Water) xx(Ice) xx(Earth) xx(PlatformMetal2)
                                                        xx(DoorNormal) xx(DoorHeavy) xx(DoorMetal)
                                                            xx(DoorCreak) xx(DoorMetal2)
                                                                xx(Wind) xx(PointPusher) xx(PointPuller) xx(
                                                                    UpperStackLookOnly) xx(LowerStackLookOnly)
                                                                    xx(StackPoint) xx(SkyCamCompat) xx(
                                                                        BasicArmorBonus) xx(BasicArmorPickup)
                                                                        xx(SaveAmount) xx(SavePercent) xx(
                                                                            MaxAbsorb) xx(MaxFullAbsorb)
                                                                            xx(MaxAmount) xx(ActualSaveAmount)
                                                                                xx(ArmorType) xx(HexenArmor)
                                                                                    xx(Slots)
                                                                                        xx(SlotsIncrement)
                                                                                            xx(InterHubAmount)
                                                                                                xx(Icon)
    // 300
    xx(AltHUDIcon) xx(PickupFlash) xx(BulletPuff) xx(StrifePuff) xx(MaulerPuff) xx(Fatso) xx(Arachnotron)
        xx(BaronOfHell) xx(Cyberdemon) xx(SpiderMastermind) xx(Ironlich) xx(Minotaur) xx(Sorcerer2)
            xx(Megasphere) xx(MegasphereHealth) xx(DoomPlayer) xx(HereticPlayer) xx(StrifePlayer) xx(
                FighterPlayer) xx(ClericPlayer) xx(MagePlayer) xx(ChexPlayer) xx(ChickenPlayer) xx(PigPlayer)
                xx(ArtiPoisonBag1) xx(ArtiPoisonBag2) xx(ArtiPoisonBag3) xx(QuestItem) xx(Sigil)
                    xx(GiveSigilPiece) xx(SetWeapon) xx(SetSprite) xx(BasicArmor) xx(Clip) xx(PuzzleItem) xx(
                        PuzzleItemNumber) xx(HealthPickup) xx(autousemode) xx(Ammo) xx(WeaponGiver)
                        xx(DehackedPickup) xx(PowerTargeter) xx(PowerInvulnerable) xx(PowerStrength) xx(
                            PowerInvisibility) xx(PowerIronFeet) xx(PowerLightAmp)
                            xx(PowerWeaponLevel2) xx(PowerFlight) xx(PowerSpeed) xx(PowerTorch) xx(
                                PowerHighJump) xx(PowerReflection) xx(PowerDrain)
                                xx(Reflection) xx(CustomInventory) xx(Inventory) xx(StateProvider) xx(
                                    CallTryPickup) xx(QuestItem25) xx(QuestItem28) xx(PowerDoubleFiringSpeed)
                                    xx(PowerInfiniteAmmo) xx(PowerBuddha) xx(TeleportDest) xx(TeleportDest2)
                                        xx(Fist) xx(Chainsaw) xx(Pistol) xx(Shotgun) xx(SSG) xx(Chaingun)
                                            xx(Rocket) xx(Plasma) xx(BFG) xx(Dagger) xx(Drowning) xx(Slime)
                                                xx(Telefrag) xx(Falling) xx(Suicide) xx(Exit) xx(Railgun)
                                                    xx(Poison)
                                                        xx(Electric) xx(BFGSplash) xx(DrainLife) xx(Massacre)
                                                            xx(InstantDeath) xx(PoisonCloud) xx(Hitscan)
                                                                xx(Quake) xx(Extreme) xx(MDK) xx(Cast)
                                                                    xx(MapSpot) xx(PatrolPoint)
                                                                        xx(PatrolSpecial) xx(Communicator)
                                                                            xx(PowerScanner)
    // 400
    xx(DeathmatchStatusScreen) xx(CoopStatusScreen) xx(DoomStatusScreen) xx(RavenStatusScreen)
        xx(DoomStatusScreenSized) xx(RavenStatusScreenSized) xx(Owner) xx(FlameThrower) xx(A_Punch)
            xx(A_FirePistol) xx(A_FireShotgun) xx(A_FireShotgun2) xx(A_FireCGun) xx(A_FireMissile) xx(A_Saw)
                xx(A_FirePlasma) xx(A_FireBFG) xx(A_FireOldBFG) xx(A_FireRailgun) xx(MBF21_ConsumeAmmo)
                    xx(RainPillar1) xx(RainPillar2) xx(RainPillar3) xx(RainPillar4) xx(RainPillar5)
                        xx(RainPillar6) xx(RainPillar7) xx(RainPillar8) xx(Player1) xx(Player2) xx(Player3)
                            xx(Player4) xx(Player5) xx(Player6) xx(Player7) xx(Player8) xx(PlayerChunk) xx(
                                RestrictedToPlayerClass) xx(ForbiddenToPlayerClass) xx(Ammo1) xx(Ammo2)
                                xx(AmmoType1) xx(AmmoType2) xx(AmmoGive1) xx(AmmoGive2) xx(AmmoUse1) xx(
                                    SisterWeapon) xx(BobStyle) xx(Kickback) xx(MinSelAmmo1) xx(bDehAmmo)
                                    xx(FOVScale) xx(LookScale) xx(YAdjust) xx(Crosshair) xx(WeaponFlags) xx(
                                        DropTime) xx(PickupSound) xx(WeaponScaleX) xx(WeaponScaleY)
                                        xx(ReadySound) xx(A_WeaponReady) xx(ColorRangeStart) xx(
                                            ColorRangeEnd) xx(InvFirst) xx(ForwardMove1)
                                            xx(ForwardMove2) xx(SideMove1) xx(SideMove2) xx(Face) xx(Slot) xx(
                                                SoundClass) xx(FlyBob) xx(ViewBob) xx(WaterClimbSpeed)
                                                xx(DamageFade) xx(MaxHealth) xx(crouchsprite) xx(UseRange) xx(
                                                    AttackZOffset) xx(SpawnMask) xx(ScoreIcon)
                                                    xx(ViewHeight) xx(ViewAngle) xx(ViewPitch) xx(ViewRoll)
                                                        xx(FallingScreamMinSpeed) xx(FallingScreamMaxSpeed)
                                                            xx(GruntSpeed) xx(JumpZ) xx(MugShotMaxHealth)
                                                                xx(BonusHealth)
                                                                    xx(PlayerFlags)
                                                                        xx(InvSel) xx(FullHeight) xx(BlueCard)
                                                                            xx(YellowCard) xx(RedCard)
                                                                                xx(BlueSkull) xx(YellowSkull)
    // 500
    xx(RedSkull) xx(DynamicLight) xx(SpotInnerAngle) xx(SpotOuterAngle) xx(SoftShadowRadius)
        xx(LightLinearity) xx(lightflags) xx(lighttype) xx(InternalDynamicLight) xy(
            a_chase_default, "_a_chase_default") xx(MapMarker) xx(Spawn2) xx(PlayerTeam) xx(PlayerColors)
            xx(PlayerSkin) xx(NewPlayerMenu) xx(AltHud) xx(GameScreen) xx(ListM) xx(Spawn) xx(See) xx(
                Pain) xx(Melee) xx(Missile) xx(Crash) xx(Death) xx(Raise) xx(Wound) xx(Heal) xx(Crush) xx(Yes)
                xx(No) xx(Greetings) xx(Idle) xx(GenericFreezeDeath) xx(GenericCrush) xx(
                    DieFromSpawn) xx(Slam) xx(Bounce) xx(Wall) xx(Ceiling) xx(Creature) xx(XDeath) xx(Burn)
                    xx(Disintegrate) xx(Smash) xx(Select) xx(Deselect) xx(DeadLowered) xx(Ready) xx(Fire)
                        xx(Hold) xx(AltFire) xx(AltHold) xx(Flash) xx(AltFlash) xx(Reload) xx(Zoom) xx(User1)
                            xx(User2) xx(User3)
                                xx(User4) xx(Active) xx(Inactive) xx(Pickup) xx(Use) xx(Drop) xx(
                                    ScriptUtil) xx(SetMarineWeapon) xx(SetMarineSprite) xx(GiveInventory)
                                    xx(TakeInventory) xx(ClearInventory) xx(cwidth) xx(cheight) xx(wrapwidth)
                                        xx(scalefactorx) xx(scalefactory) xx(scalemode)
                                            xx(Team) xx(Skin) xx(Gender) xx(Autoaim) xx(Multiplayer)
                                                xx(CustomizeControls) xx(MessageOptions) xx(AutomapOptions)
                                                    xx(ScoreboardOptions) xx(MapColorMenu) xx(GameplayOptions)
                                                        xx(CompatibilityOptions) xx(MouseOptions)
                                                            xx(SoundOptions) xx(AdvSoundOptions)
                                                                xx(ModReplayerOptions) xx(VideoOptions)
                                                                    xx(JoystickConfigMenu) xx(VideoModeMenu)
                                                                        xx(Inter_Chess) xx(Inter_Strife)
    // 600
    xx(Inter_Strife_Good) xx(Inter_Strife_Sad) xx(Inter_Strife_Bad) xx(Inter_Strife_Lose)
        xx(Inter_Strife_MAP03) xx(Inter_Strife_MAP10) xx(BuiltinCallLineSpecial) xx(MainmenuTextOnly)
            xx(Playerclassmenu) xx(HexenDefaultPlayerclassmenu) xx(Readthismenu) xx(Playermenu) xx(ColorSet)
                xx(NeverSwitchOnPickup) xx(MoveBob) xx(FViewBob) xx(StillBob) xx(ClassicFlight) xx(WBobSpeed)
                    xx(WBobFire) xx(PlayerClass) xx(MonsterClass) xx(Morph) xx(MorphedMonster)
                        xx(Wi_NoAutostartMap) xx(Duration) xx(MorphStyle) xx(MorphFlash) xx(UnMorphFlash)
                            xx(Powerup) xx(EffectTics) xx(PowerupGiver) xx(BlendColor) xx(Strength) xx(Mode)
                                xx(PowerupType) xx(PlayerPawn) xx(RipSound) xx(Archvile) xx(ResolveState)
                                    xx(Alpha) xx(Args) xx(CeilingZ) xx(FloorZ) xx(Health) xx(Pitch)
                                        xx(SpecialName) xx(Special) xx(TID) xx(TIDtoHate) xx(WaterLevel)
                                            xx(WaterDepth) xx(MomX) xx(MomY) xx(MomZ) xx(Threshold) xx(
                                                DefThreshold) xx(TeleportSpecial) xx(Teleport) xx(CallACS)
                                                xx(IsPointerEqual) xx(Pick) xx(Mass) xx(VelX) xx(VelY) xx(
                                                    VelZ) xx(Accuracy) xx(Stamina) xx(Radius) xx(ReactionTime)
                                                    xx(MeleeRange) xx(Speed) xx(FastSpeed) xx(HowlSound)
                                                        xx(VisibleStartAngle) xx(VisibleStartPitch) xx(
                                                            VisibleEndAngle) xx(VisibleEndPitch)
                                                            xx(Format) xx(PickupMsg) xx(Respawnable) xx(
                                                                ExplosionDamage) xx(ExplosionRadius)
                                                                xx(DontHurtShooter)
                                                                    xx(Noattack) xx(PushSound) xx(ZFloor)
                                                                        xx(ZCeiling) xx(Height)
                                                                            xx(Type) xx(Arg0) xx(Arg1)
                                                                                xx(Arg2) xx(Arg3) xx(Arg4)
                                                                                    xx(Arg0Str) xx(Arg1Str)
                                                                                        xx(Id) xx(MoreIds)
                                                                                            xx(V1)
    // 700
    xx(V2) xx(Sidefront) xx(Sideback) xx(Offsetx) xx(Offsety) xx(Texturetop) xx(Texturebottom)
        xx(Texturemiddle) xx(Sector) xx(Heightfloor) xx(Heightceiling) xx(Lightlevel) xx(Texturefloor)
            xx(Textureceiling) xx(Nodecals) xx(Skill1) xx(Skill2) xx(Skill3) xx(Skill4) xx(Skill5) xx(Skill6)
                xx(Skill7) xx(Skill8) xx(Skill9) xx(Skill10) xx(Skill11) xx(Skill12) xx(Skill13) xx(Skill14)
                    xx(Skill15) xx(Skill16) xx(Medium) xx(Hard) xx(Ambush) xx(Dormant) xx(Class0) xx(Class1)
                        xx(Class2) xx(Class3) xx(Class4) xx(Class5) xx(Class6) xx(Class7) xx(Class8)
                            xx(Class9) xx(Class10) xx(Class11) xx(Class12) xx(Class13) xx(Class14) xx(Class15)
                                xx(Class16) xx(Single) xx(Coop) xx(Dm) xx(Translucent) xx(Invisible) xx(
                                    Friend) xx(Strifeally) xx(Standing) xx(Countsecret) xx(NoCount) xx(Score)
                                    xx(Roll) xx(Scale) xx(ScaleX) xx(ScaleY) xx(FriendlySeeBlocks)
                                        xx(Floatbobphase) xx(Floatbobstrength) xx(FloatBobFactor) xx(Target)
                                            xx(Master) xx(Tracer) xx(Blocking) xx(Blockmonsters) xx(Twosided)
                                                xx(Dontpegtop) xx(Dontpegbottom) xx(Secret)
                                                    xx(Blocksound) xx(Dontdraw) xx(Mapped) xx(Monsteractivate)
                                                        xx(Blockplayers) xx(Blockeverything) xx(Zoneboundary)
                                                            xx(Jumpover) xx(Blockfloaters)
                                                                xx(Blocklandmonsters) xx(Clipmidtex)
                                                                    xx(Wrapmidtex) xx(Midtex3d)
                                                                        xx(Checkswitchrange) xx(Firstsideonly)
                                                                            xx(Transparent) xx(Passuse)
                                                                                xx(Repeatspecial)
                                                                                    xx(Conversation)
                                                                                        xx(Locknumber)
    // 800
    xx(Midtex3dimpassible) xx(Revealed) xx(AutomapStyle) xx(DrawFullHeight) xx(Playercross) xx(Playeruse)
        xx(Playeruseback) xx(Monstercross) xx(Impact) xx(Playerpush) xx(Missilecross) xx(Anycross)
            xx(Monsteruse) xx(Monsterpush) xx(Walking) xx(Korva) xx(KorvaTranslated) xx(Vavoom) xx(Selkan) xx(
                Eternity) xx(Dsda) xx(Xpanningfloor)
                xx(Ypanningfloor) xx(Xpanningceiling) xx(Ypanningceiling) xx(Xscalefloor) xx(Yscalefloor) xx(
                    Xscaleceiling) xx(Yscaleceiling) xx(Rotationfloor) xx(Rotationceiling) xx(Lightfloor)
                    xx(Lightceiling) xx(Lightfloorabsolute) xx(Lightceilingabsolute) xx(Gravity) xx(
                        Lightcolor) xx(Fadecolor) xx(Color_Floor) xx(Color_Ceiling) xx(Color_Walltop)
                        xx(Color_Wallbottom) xx(Color_Sprites) xx(ColorAdd_Floor) xx(ColorAdd_Ceiling) xx(
                            ColorAdd_Sprites) xx(ColorAdd_Walls) xx(NoSkyWalls)
                            xx(Desaturation) xx(SoundSequence) xx(Silent) xx(Nofallingdamage) xx(
                                Dropactors) xx(NoRespawn) xx(Alphafloor)
                                xx(Alphaceiling) xx(Renderstylefloor) xx(Renderstyleceiling) xx(Waterzone) xx(
                                    portal_ceil_blocksound) xx(portal_ceil_disabled) xx(portal_ceil_nopass)
                                    xx(portal_ceil_norender) xx(portal_ceil_overlaytype) xx(
                                        portal_ceil_useglobaltex) xx(portal_floor_blocksound)
                                        xx(portal_floor_disabled) xx(portal_floor_nopass) xx(
                                            portal_floor_norender) xx(portal_floor_overlaytype)
                                            xx(portal_floor_useglobaltex) xx(scroll_ceil_x) xx(
                                                scroll_ceil_y) xx(scroll_ceil_type) xx(scroll_floor_x)
                                                xx(scroll_floor_y) xx(scroll_floor_type) xx(offsetx_top) xx(
                                                    offsety_top) xx(offsetx_mid)
                                                    xx(offsety_mid)
                                                        xx(offsetx_bottom) xx(offsety_bottom) xx(scalex_top)
                                                            xx(scaley_top) xx(scalex_mid) xx(scaley_mid) xx(
                                                                scalex_bottom) xx(scaley_bottom) xx(light)
                                                                xx(lightabsolute) xx(lightfog) xx(light_top)
                                                                    xx(lightabsolute_top) xx(light_mid)
                                                                        xx(lightabsolute_mid) xx(light_bottom)
                                                                            xx(lightabsolute_bottom)
                                                                                xx(nofakecontrast)
                                                                                    xx(smoothlighting)
    // 900
    xx(blockprojectiles) xx(blockuse) xx(hidden) xx(blocksight) xx(blockhitscan) xx(nogradient_top) xx(
        flipgradient_top) xx(clampgradient_top) xx(useowncolors_top) xx(uppercolor_top) xx(lowercolor_top)
        xx(nogradient_mid) xx(flipgradient_mid) xx(clampgradient_mid) xx(useowncolors_mid) xx(
            uppercolor_mid) xx(lowercolor_mid) xx(nogradient_bottom) xx(flipgradient_bottom)
            xx(clampgradient_bottom) xx(useowncolors_bottom) xx(uppercolor_bottom) xx(lowercolor_bottom) xx(
                useowncoloradd_top) xx(coloradd_top) xx(useowncoloradd_mid)
                xx(coloradd_mid) xx(useowncoloradd_bottom) xx(coloradd_bottom) xx(colorization_top) xx(
                    colorization_mid) xx(colorization_bottom) xx(colorization_floor) xx(colorization_ceiling)
                    xx(ceilingplane_a) xx(ceilingplane_b) xx(ceilingplane_c) xx(ceilingplane_d) xx(
                        floorplane_a) xx(floorplane_b) xx(floorplane_c) xx(floorplane_d) xx(damageamount)
                        xx(damagetype) xx(damageinterval) xx(
                            leakiness) xx(damageterraineffect) xx(damagehazard) xx(floorterrain)
                            xx(ceilingterrain) xx(floor_reflect) xx(ceiling_reflect) xx(
                                floorglowcolor) xx(floorglowheight) xx(ceilingglowcolor) xx(ceilingglowheight)
                                xx(fogdensity) xx(HealthFloor) xx(HealthCeiling) xx(Health3D)
                                    xx(DamageSpecial) xx(DeathSpecial) xx(HealthFloorGroup)
                                        xx(HealthCeilingGroup)
                                            xx(Health3DGroup) xx(HealthGroup) xx(Renderstyle) xx(Amount) xx(
                                                Text) xx(Displaycost) xx(Yesmessage) xx(Nomessage)
                                                xx(Giveitem) xx(Nextpage) xx(Closedialog) xx(Cost)
                                                    xx(Page) xx(Count) xx(Panel) xx(Dialog)
                                                        xx(Ifitem) xx(Choice) xx(Link) xx(Goodbye) xx(Require)
                                                            xx(Exclude) xx(Userstring) xx(Sky) xx(Pagename)
                                                                xx(lm_sampledist) xx(lm_sampledist_top) xx(
                                                                    lm_sampledist_mid) xx(lm_sampledist_bot)
                                                                    xx(lm_sampledist_floor)
                                                                        xx(lm_sampledist_ceiling)
                                                                            xx(lm_dynamic) xx(lm_suncolor)
                                                                                xx(light_softshadowradius)
                                                                                    xx(light_linearity)
                                                                                        xx(light_noshadowmap)
    // 1000
    xx(light_dontlightactors) xx(light_dontlightmap) xx(skew_bottom_type) xx(skew_middle_type)
        xx(skew_top_type) xx(skew_bottom) xx(skew_middle) xx(skew_top) xx(xscroll) xx(yscroll) xx(xscrolltop)
            xx(yscrolltop) xx(xscrollmid) xx(yscrollmid) xx(xscrollbottom) xx(yscrollbottom) xx(xscrollfloor)
                xx(yscrollfloor) xx(scrollfloormode) xx(xscrollceiling) xx(yscrollceiling)
                    xx(scrollceilingmode) xx(xthrust) xx(ythrust) xx(thrustgroup) xx(thrustlocation)
                        xx(colormap) xx(skyfloor) xx(skyceiling) xx(skyfloor2) xx(skyceiling2)
                            xx(frictionfactor) xx(movefactor) xx(Corona) xx(Fogball)
