// The intermission controller and its screens: one screen per action of a sequence, each ticked,
// fed input and drawn into the 2D draw list until it asks for the next action.
#include "presentation/menus/intermissioncontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/breaklines.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/menu/menu.h"
#include "framework/platform/screengeometry.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/translationtables.h"
#include "framework/utility/random.h"
#include "framework/utility/services/fontservice.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/utf8.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/menus/intermissiondefs.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "framework/music/musicplayer.h"

// Plays a sequence of intermission actions as a chain of screens. F_CreateIntermission wraps a
// descriptor in a controller, whose NextPage turns the next action that has a screen into a screen
// object; the controller's Ticker, Responder and Drawer then pass their work to that screen. A
// screen asks to be replaced by returning -1 from its ticker or responder, and the replacement
// itself happens in the controller's ticker. The outgoing screen's background is handed to the
// incoming one, so an action need not name a picture. Running controllers sit in a file-wide list
// that serves both the garbage collector and the functions that end them early.
CVAR(Bool, inter_classic_scaling, true, CVF_Archive, "tile intermission flats at the classic 320x200 scale");
CVAR(Bool, nointerscrollabort, false, CVF_Archive | CVF_GlobalConfig,
     "a key on a scrolling intermission does not first jump to its end");
CVAR(Bool, inter_subtitles, true, CVF_Archive | 0x400, "show the subtitles of cutscenes");
EXTERN_CVAR(Int, con_scaletext);

FIntermissionHooks IntermissionHooks;

// Of these classes the controller alone registers a pointer, mScreen, through which the collector
// reaches the current screen.
IMPLEMENT_CLASS(DIntermissionScreen, false, false)
IMPLEMENT_CLASS(DIntermissionScreenFader, false, false)
IMPLEMENT_CLASS(DIntermissionScreenText, false, false)
IMPLEMENT_CLASS(DIntermissionScreenScroller, false, false)
IMPLEMENT_CLASS(DIntermissionScreenCast, false, false)
IMPLEMENT_CLASS(DIntermissionController, false, true)
IMPLEMENT_POINTERS_START(DIntermissionController)
IMPLEMENT_POINTER(mScreen)
IMPLEMENT_POINTERS_END

namespace
{
	constexpr int IntermissionChannel = 2;
	constexpr int IntermissionChannelFlags = 32;

	// The simulation's own generator of that name, not a second one beside it.
	FNamedRNG &StateTicsRNG()
	{
		// The lookup runs on the first call only; later calls reuse the pointer.
		static FNamedRNG *rng = FNamedRNG::FindOrCreate("StateTics");
		return *rng;
	}

	// The live controllers, so that a reload of the definitions can end them first; a marker
	// function keeps them from the collector while they run.
	TDynArray<DIntermissionController *> LiveControllers;
	// Keeps the marker from being added again with every new controller.
	bool MarkerRegistered = false;

	void MarkControllers()
	{
		for (unsigned i = 0; i < LiveControllers.Size(); i++)
			GC::Mark(LiveControllers[i]);
	}

	// Gives -1 for an empty name. Texture() turns 0 and negative ids into null, so callers can
	// store the result unchecked and test the texture when drawing.
	int LookupGraphic(const char *name)
	{
		if (name == nullptr || *name == 0) return -1;
		return TexMan.CheckForTexture(name, ETextureUse::Graphic, TEXMAN_TryAnyType);
	}

	FGameTexture *Texture(int id)
	{
		return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	}

	FDrawList2D &Drawer2D()
	{
		return *Screen2D;
	}

	void PlayInterfaceSound(const char *name)
	{
		if (name == nullptr || *name == 0) return;
		S_StartUnattachedSound(name, IntermissionChannel, IntermissionChannelFlags, 1.0, 0.0);
	}

	// Saves the four clean-scale globals and sets a 320x200 clean scale on the screen's size.
	struct FCleanScale320
	{
		// Held in the order x factor, y factor, width, height. The destructor puts them back on
		// every way out of the scope, early returns included.
		int Saved[4];
		FCleanScale320()
		{
			Saved[0] = CleanXfac;
			Saved[1] = CleanYfac;
			Saved[2] = CleanWidth;
			Saved[3] = CleanHeight;
			const FDrawList2D &list = Drawer2D();
			// A draw list without a size leaves the globals as they were, and the factors are
			// tested before they are used as divisors. A factor of 4 on a list 1280 wide gives a
			// clean width of 320.
			if (list.Width > 0 && list.Height > 0)
			{
				V_CalcCleanScale(320, 200, list.Width, list.Height, &CleanXfac, &CleanYfac);
				if (CleanXfac > 0 && CleanYfac > 0)
				{
					CleanWidth = list.Width / CleanXfac;
					CleanHeight = list.Height / CleanYfac;
				}
			}
		}
		~FCleanScale320()
		{
			CleanXfac = Saved[0];
			CleanYfac = Saved[1];
			CleanWidth = Saved[2];
			CleanHeight = Saved[3];
		}
	};

	// May still return null when no font is loaded, so callers test the result.
	FFont *ScreenFont()
	{
		return generic_ui && NewSmallFont != nullptr ? NewSmallFont : SmallFont;
	}

	int TextScale()
	{
		const FDrawList2D &list = Drawer2D();
		return generic_ui ? V_GetConsoleScale(list, *con_scaletext) : V_GetUIScale(list, *con_scaletext);
	}

	// The screen in the units the subtitle box lays out in: its size over the text scale.
	DVector2 TextScreenSize(const FDrawList2D &list, int scale)
	{
		// The scale is a divisor, so both callers raise it to at least 1 first.
		return DVector2(list.Width / scale, list.Height / scale);
	}

	// Screen.GetTextScreenSize, for scripts that lay text out as the subtitles do.
	DVector2 Screen_GetTextScreenSize()
	{
		// A script may ask before there is a screen and then gets a size of zero.
		if (Screen2D == nullptr) return DVector2(0, 0);
		return TextScreenSize(*Screen2D, std::max(TextScale(), 1));
	}
} // namespace

// ---- the base screen ----

void DIntermissionScreen::Init(FIntermissionAction *action, bool first)
{
	// The first screen's music waits for Start(); later screens switch here. An action without
	// music lets the current piece play on.
	if (!first && !action->mMusic.IsEmpty())
		S_ChangeMusic(action->mMusic.GetText(), action->mMusicOrder, action->mMusicLooping, false);
	mDuration = action->mDuration;

	FString name = action->mBackground;
	// "@2" picks the second finale page, index 1. Anything that is not a whole number from 1 to
	// the page count falls back to the first page, or to the title page when there are no pages.
	if (name[0] == '@')
	{
		const char *digits = name.GetText() + 1;
		char *end = nullptr;
		const long n = strtol(digits, &end, 10);
		const unsigned pages = gameinfo.finalePages.Size();
		if (end == digits || *end != 0 || n < 1 || unsigned(n - 1) >= pages)
			name = pages > 0 ? FString(gameinfo.finalePages[0].GetChars()) : gameinfo.titlePage;
		else
			name = gameinfo.finalePages[unsigned(n - 1)].GetChars();
	}
	else if (name[0] == '$')
	{
		name = GStringTable.GetString(name.GetText() + 1);
	}
	// Without a name, mBackground and mFlatfill keep the values NextPage copied from the previous
	// screen.
	if (!name.IsEmpty())
	{
		mBackground = LookupGraphic(name.GetText());
		mFlatfill = action->mFlatfill;
	}
	PlayInterfaceSound(action->mSound.GetText());
	// Picture names are resolved once here; a picture that is not found keeps its entry and is
	// skipped when drawing.
	mOverlays.Clear();
	for (unsigned i = 0; i < action->mOverlays.Size(); i++)
	{
		const FIntermissionPatch &patch = action->mOverlays[i];
		Overlay overlay;
		overlay.mCondition = patch.mCondition;
		overlay.mPic = LookupGraphic(patch.mPicName.GetText());
		overlay.mX = patch.mX;
		overlay.mY = patch.mY;
		mOverlays.Push(overlay);
	}
	mTicker = 0;
	mSubtitle = action->mSubtitle;
	// Kept together with the music fields because Start() runs later, when the action is no longer
	// at hand.
	mFirst = first;
	mMusic = action->mMusic;
	mMusicLooping = action->mMusicLooping;
	mMusicOrder = action->mMusicOrder;
}

void DIntermissionScreen::Start()
{
	// Later screens already changed the music in Init. A first screen without its own music gets
	// the game's finale music.
	if (!mFirst) return;
	if (!mMusic.IsEmpty())
		S_ChangeMusic(mMusic.GetText(), mMusicOrder, mMusicLooping, false);
	else
		S_ChangeMusic(gameinfo.finaleMusic.GetText(), gameinfo.finaleOrder, mMusicLooping, false);
}

int DIntermissionScreen::Responder(const InputEventData *event)
{
	// -1 asks for the next action, 0 leaves the event unused and 1, in the derived screens, uses
	// it up while the screen stays.
	return event->type == EV_KeyDown ? -1 : 0;
}

int DIntermissionScreen::Ticker()
{
	mTicker++;
	// A duration of 35 ends the screen on its 35th tick; one of 0 or less never ends it, and it
	// then waits for a key.
	return (mDuration > 0 && mTicker >= mDuration) ? -1 : 0;
}

void DIntermissionScreen::OnDestroy()
{
	// The screen's own sounds end with it; the next screen starts its own on the same channel.
	S_StopUnattachedSound(IntermissionChannel);
	Super::OnDestroy();
}

bool DIntermissionScreen::OverlayShown(const Overlay &overlay) const
{
	if (overlay.mCondition == NAME_None) return true;
	if (overlay.mCondition == FName("Multiplayer") || multiplayer) return false;
	// The condition is now taken as a class name and holds when the player's body is of that class
	// or one derived from it. Without the hook, a body or such a class the overlay stays hidden.
	AActor *body = IntermissionHooks.PlayerBody ? IntermissionHooks.PlayerBody() : nullptr;
	if (body == nullptr) return false;
	PClassInfo *cls = PClassInfo::FindClass(overlay.mCondition);
	return cls != nullptr && body->IsKindOf(cls);
}

void DIntermissionScreen::DrawBackground()
{
	FDrawList2D &list = Drawer2D();
	FGameTexture *background = Texture(mBackground);
	if (background == nullptr)
		FillRect(list, 0, 0, list.Width, list.Height, 0, 0);
	else if (mFlatfill)
		list.AddFlatFill(0, 0, list.Width, list.Height, background, *inter_classic_scaling ? -1 : 0, 1.0,
		                 0xFFFFFFFF, 1);
	else
		DrawTexture(&list, background, 0, 0, DTAG_Fullscreen, 1, TAG_DONE);
	// Overlay positions are in 320x200 space, whatever the size of the background picture. Later
	// overlays cover earlier ones.
	for (unsigned i = 0; i < mOverlays.Size(); i++)
	{
		FGameTexture *pic = Texture(mOverlays[i].mPic);
		if (pic != nullptr && OverlayShown(mOverlays[i]))
			DrawTexture(&list, pic, mOverlays[i].mX, mOverlays[i].mY, DTAG_320x200, 1, TAG_DONE);
	}
}

void DIntermissionScreen::Drawer()
{
	// The subtitle comes last so that it lies over the background and overlays. The text and cast
	// screens call this first and draw on top of the result.
	DrawBackground();
	DrawFullscreenSubtitle(ScreenFont(), mSubtitle.GetText());
}

// ---- fader ----

void DIntermissionScreenFader::Init(FIntermissionAction *action, bool first)
{
	Super::Init(action, first);
	// The cast is unchecked; it holds because NextPage picks the screen class from the action's
	// kind.
	mFadeType = static_cast<FIntermissionActionFader *>(action)->mFadeType;
}

int DIntermissionScreenFader::Ticker()
{
	// Only a picture can fade. With a flat or no background the screen gives up on its first tick,
	// before counting it.
	if (mFlatfill || mBackground < 1) return -1;
	return Super::Ticker();
}

void DIntermissionScreenFader::Drawer()
{
	FGameTexture *background = Texture(mBackground);
	if (mFlatfill || background == nullptr) return;
	// A fade of no length shows its end at once.
	double f = mDuration > 0 ? double(mTicker) / mDuration : 1.0;
	// Type 0 starts fully covered and clears; other types start clear and end covered. With a
	// duration of 40 at tick 10, f is 0.25, turned to 0.75 for type 0, so the alpha is 191. It
	// fills the top byte over zero colour bits, which makes the cover black.
	f = std::clamp(f, 0.0, 1.0);
	if (mFadeType == 0) f = 1.0 - f;
	mLastAlpha = int(f * 255);
	const uint32_t overlay = uint32_t(mLastAlpha) << 24;
	FDrawList2D &list = Drawer2D();
	DrawTexture(&list, background, 0, 0, DTAG_Fullscreen, 1, DTAG_ColorOverlay, int(overlay), TAG_DONE);
	// The overlays take the same cover colour, so they fade in step with the background.
	for (unsigned i = 0; i < mOverlays.Size(); i++)
	{
		FGameTexture *pic = Texture(mOverlays[i].mPic);
		if (pic != nullptr && OverlayShown(mOverlays[i]))
			DrawTexture(&list, pic, mOverlays[i].mX, mOverlays[i].mY, DTAG_320x200, 1, DTAG_ColorOverlay,
			            int(overlay), TAG_DONE);
	}
}

// ---- text screen ----

void DIntermissionScreenText::Init(FIntermissionAction *action, bool first)
{
	Super::Init(action, first);
	auto *text = static_cast<FIntermissionActionTextscreen *>(action);
	FString raw = text->mText;
	if (raw[0] == '$') raw = GStringTable.GetString(raw.GetText() + 1);

	// Every line loses its trailing blanks and ends in a newline.
	mText = "";
	const char *p = raw.GetText();
	const char *end = p + raw.Length();
	// The length test only keeps an empty text out; the loop ends at the break once no newline is
	// left. "A \nB" becomes "A\nB\n", and a text that already ends in a newline gains one empty
	// line.
	while (raw.Length() > 0)
	{
		const char *nl = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
		const char *lineEnd = nl != nullptr ? nl : end;
		const char *trim = lineEnd;
		while (trim > p && (trim[-1] == ' ' || trim[-1] == '\t' || trim[-1] == '\r'))
			trim--;
		mText += FString(p, size_t(trim - p));
		mText += "\n";
		if (nl == nullptr) break;
		p = nl + 1;
	}

	mTextSpeed = text->mTextSpeed;
	mPositionX = text->mPositionX;
	mPositionY = text->mPositionY;
	// Must be read before the defaults replace the negative value. Drawer uses it to decide
	// whether it may move the text vertically.
	mDefaultPosition = mPositionX < 0;
	if (mPositionX < 0) mPositionX = gameinfo.textscreenx;
	if (mPositionY < 0) mPositionY = gameinfo.textscreeny;
	int virtualWidth = 320;
	// Positions are given for 320x200; the generic font is laid out in a space twice that size.
	if (generic_ui)
	{
		mPositionX *= 2;
		mPositionY *= 2;
		virtualWidth = 640;
	}
	FFont *font = ScreenFont();
	if (mDefaultPosition && font != nullptr)
	{
		const int w = font->StringWidth(mText.GetText());
		// Centres the text when its right margin would be smaller than the left one. At x 10 a
		// text 290 wide stays, while one 310 wide moves to x 5. Wider than the space, x turns
		// negative, and Drawer stops it at the screen's left edge.
		if (virtualWidth - mPositionX < mPositionX + w) mPositionX = (virtualWidth - w) / 2;
	}
	// Counts decoded characters, newlines included, and not bytes. Drawer spends its count in the
	// same way, so the typing ends exactly with the text.
	mTextLength = 0;
	for (const char *c = mText.GetText(); *c;)
	{
		DecodeNextChar(&c);
		mTextLength++;
	}
	mTextDelay = text->mTextDelay;
	mTextColor = text->mTextColor;
	// A positive duration counts from the moment the text is complete: 70 tics with a delay of 10
	// and 100 characters at speed 2 become 280. Zero is left alone and still means waiting for a
	// key.
	if (mDuration > 0) mDuration += mTextDelay + mTextLength * mTextSpeed;
}

int DIntermissionScreenText::FullTextTic() const
{
	// The tick at which the last character shows. With a delay of 10 and 100 characters at speed 2
	// it is 210, where ShownCharacters gives (210 - 10) / 2 = 100.
	return mTextDelay + mTextLength * std::max(mTextSpeed, 0);
}

int DIntermissionScreenText::ShownCharacters() const
{
	if (mTicker < mTextDelay) return 0;
	// A speed of 0 types the whole text at once.
	if (mTextSpeed <= 0) return mTextLength;
	// The speed is the number of tics per character, so a larger value types more slowly.
	return (mTicker - mTextDelay) / mTextSpeed;
}

int DIntermissionScreenText::Responder(const InputEventData *event)
{
	if (event->type != EV_KeyDown) return 0;
	// The first key completes the text and the next one leaves the screen. Completing it moves the
	// ticker itself, so a timed screen also ends that much sooner.
	if (mTicker >= FullTextTic()) return -1;
	mTicker = FullTextTic();
	return 1;
}

void DIntermissionScreenText::Drawer()
{
	Super::Drawer();
	// The background and subtitle are already drawn; only the text waits for the delay.
	if (mTicker < mTextDelay) return;
	FDrawList2D &list = Drawer2D();
	const int width = list.Width, height = list.Height;
	FFont *font;
	int s, offx, offy, rowgap;
	if (generic_ui && NewSmallFont != nullptr)
	{
		font = NewSmallFont;
		s = std::min(width / 640, height / 400);
		offx = -320;
		offy = -200;
		rowgap = 2;
	}
	else
	{
		font = SmallFont;
		// The small font is scaled as if the screen were 400x250 but placed in a centred 320x200
		// area, which leaves a margin. At 1920x1080 the scale is 4.
		s = std::min(width / 400, height / 250);
		offx = -160;
		offy = -100;
		rowgap = (gameinfo.gametype & 0x19) ? 3 : -1;
	}
	if (font == nullptr) return;
	// A window smaller than the layout size divides to 0, and the scale is a divisor further down.
	s = std::max(s, 1);
	// Stored lines each end in a newline, so this comes to one row more than there are lines.
	int rows = 1;
	for (const char *c = mText.GetText(); *c; c++)
		if (*c == '\n') rows++;
	const int fh = font->GetHeight() * s;
	int gap = rowgap * s;
	// Positions are measured from the middle of the screen. Row 10 at scale 4 on a screen 1080
	// high is (10 - 100) * 4 + 540 = 180.
	int y = (mPositionY + offy) * s + height / 2;
	const int x0 = std::max(0, (mPositionX + offx) * s + width / 2);
	if (!mDefaultPosition)
	{
		// A position the script gave is kept; only the gap between rows shrinks, so a long text
		// may still run off the bottom. A negative gap is never touched.
		while (gap > 0 && y + rows * (fh + gap) - gap > height)
			gap--;
	}
	else
	{
		while (gap > 0 && rows * (fh + gap) > height)
			gap--;
		// With the default position a block that leaves less room below than above is centred. On
		// 1080 rows, a block of 800 at y 180 leaves 100 below and moves to 140. A block taller
		// than the screen starts at the top.
		const int below = height - y - rows * (fh + gap);
		if (below < y)
		{
			y = (height - rows * (fh + gap)) / 2;
			if (y < 0) y = 0;
		}
	}
	int count = ShownCharacters();
	int x = x0;
	const char *c = mText.GetText();
	const int kerning = font->GetDefaultKerning();
	for (; count > 0 && *c; count--)
	{
		const int ch = DecodeNextChar(&c);
		if (ch == '\n')
		{
			x = x0;
			y += fh + gap;
			continue;
		}
		const int w = (font->GetCharWidth(ch) + kerning) * s;
		// A character that would cross the right edge is left out but still uses up its count, so
		// the typing keeps its pace.
		if (x + w > width) continue;
		// The virtual screen is the real one divided by s, so pixel positions are divided too, as
		// doubles to keep them exact.
		DrawChar(&list, font, mTextColor, double(x) / s, double(y) / s, ch, DTAG_KeepRatio, 1,
		         DTAG_VirtualWidth, width / s, DTAG_VirtualHeight, height / s, TAG_DONE);
		x += w;
	}
}

// ---- scroller ----

void DIntermissionScreenScroller::Init(FIntermissionAction *action, bool first)
{
	Super::Init(action, first);
	auto *scroller = static_cast<FIntermissionActionScroller *>(action);
	// Kept apart because Drawer overwrites mBackground with the second picture. If the action
	// named no background this is the previous screen's, so the scroll can start from what was
	// just shown.
	mPicture1 = mBackground;
	mPicture2 = LookupGraphic(scroller->mBackground2.GetText());
	mInitialDelay = scroller->mInitialDelay;
	mScrollTime = scroller->mScrollTime;
	mScrollDirection = scroller->mScrollDirection;
}

int DIntermissionScreenScroller::Responder(const InputEventData *event)
{
	if (event->type != EV_KeyDown) return 0;
	// The controller changes page only at its next tick, so a frame drawn before that shows the
	// scroll finished. The second picture is also what the following screen inherits.
	if (!*nointerscrollabort)
	{
		mBackground = mPicture2;
		mTicker = mInitialDelay + mScrollTime;
	}
	return -1;
}

// Gives both pictures' offsets in picture units along the scroll direction, and the height they
// are laid out with. False means a picture is missing or has no height, and the outputs are then
// not to be used.
bool DIntermissionScreenScroller::Layout(double *pos1, double *pos2, int *height) const
{
	FGameTexture *pic1 = Texture(mPicture1), *pic2 = Texture(mPicture2);
	if (pic1 == nullptr || pic2 == nullptr) return false;
	const int w1 = int(pic1->DisplayWidth);
	int h = int(pic1->DisplayHeight);
	// Pictures made for 320x200 or 640x400 are stretched by a fifth in height to fill a 4:3
	// screen.
	if (h == 200)
		h = 240;
	else if (h == 400)
		h = 480;
	if (h <= 0) return false;
	*height = h;
	// Stands at 0 through the initial delay and at the scroll time afterwards. With a delay of 10
	// and a scroll time of 100, tick 60 gives 50, half way.
	const int t = std::clamp(mTicker - mInitialDelay, 0, std::max(mScrollTime, 0));
	const int w2 = int(pic2->DisplayWidth);
	// A scroll of no length stands at its end.
	const double frac = mScrollTime > 0 ? double(t) / mScrollTime : 1.0;
	switch (mScrollDirection)
	{
	// Moves right, with the second picture entering from the left. At height 240 the view is 320
	// wide; with pictures 320 wide, pos2 runs from -320 to 0 while pos1 runs from 0 to 320.
	case 0:
	{
		const int v = 4 * h / 3;
		*pos2 = frac * v - v;
		*pos1 = w2 + frac * v - v;
		break;
	}
	// Moves left: the second picture follows at the first one's right edge.
	case 1:
	{
		const int v = 4 * h / 3;
		*pos1 = -frac * v;
		*pos2 = w1 - frac * v;
		break;
	}
	// Moves up, with the second picture coming from below. Half way at height 240 the offsets are
	// -120 and 120.
	case 3:
		*pos1 = -frac * h;
		*pos2 = h - frac * h;
		break;
	// Any other value moves down, with the second picture coming from above.
	default:
		*pos1 = frac * h;
		*pos2 = frac * h - h;
		break;
	}
	return true;
}

void DIntermissionScreenScroller::Drawer()
{
	FDrawList2D &list = Drawer2D();
	double pos1 = 0, pos2 = 0;
	int h = 0;
	// A missing picture leaves the screen black.
	if (!Layout(&pos1, &pos2, &h))
	{
		FillRect(list, 0, 0, list.Width, list.Height, 0, 0);
		return;
	}
	FGameTexture *pic1 = Texture(mPicture1), *pic2 = Texture(mPicture2);
	const double w1 = pic1->DisplayWidth, w2 = pic2->DisplayWidth;
	const bool sideways = mScrollDirection == 0 || mScrollDirection == 1;
	DoubleRect rect;
	// Sideways, the view is both widths less one 4:3 screen: two pictures 320 wide at height 240
	// give 640 - 320 = 320. Up or down it is the first picture's width.
	const double view = sideways ? ((w1 + w2) / h - 4.0 / 3.0) * h : w1;
	GetFullscreenRect(list, view, h, 3, &rect);
	const double k = rect.height / h;
	// Across, the pictures fill the rectangle's width: with a forced aspect ratio the screen's
	// pixels are not square, and the height's factor alone left a black band at the right.
	const double kx = view > 0 ? rect.width / view : k;
	// Rounded, not cut: the rectangle's width comes out of a division and may fall a hair short
	// of the screen's, which cut off the last column.
	const int clipleft = int(std::lround(rect.left)), cliptop = int(std::lround(rect.top));
	// The moving pictures reach beyond the rectangle and must not show outside it. The clip has to
	// be cleared again below, or it would cut whatever is drawn next.
	SetClipRect(list, clipleft, cliptop, int(std::lround(rect.left + rect.width)) - clipleft,
	            int(std::lround(rect.top + rect.height)) - cliptop);
	const double x1 = sideways ? rect.left + pos1 * kx : rect.left;
	const double y1 = sideways ? rect.top : rect.top + pos1 * k;
	const double x2 = sideways ? rect.left + pos2 * kx : rect.left;
	const double y2 = sideways ? rect.top : rect.top + pos2 * k;
	// The pictures' own offsets are forced to 0, since they would shift one picture against the
	// other and break the seam.
	DrawTexture(&list, pic1, x1, y1, DTAG_DestWidthF, w1 * kx, DTAG_DestHeightF, h * k, DTAG_Masked, 0,
	            DTAG_TopOffset, 0, DTAG_LeftOffset, 0, TAG_DONE);
	DrawTexture(&list, pic2, x2, y2, DTAG_DestWidthF, w2 * kx, DTAG_DestHeightF, h * k, DTAG_Masked, 0,
	            DTAG_TopOffset, 0, DTAG_LeftOffset, 0, TAG_DONE);
	ClearClipRect(list);
	// NextPage hands this on, so the next screen continues from the picture the scroll ended on.
	mBackground = mPicture2;
}

// ---- cast call ----

void DIntermissionScreenCast::Init(FIntermissionAction *action, bool first)
{
	Super::Init(action, first);
	auto *cast = static_cast<FIntermissionActionCast *>(action);
	mCastName = cast->mCastName;
	mCastClass = nullptr;
	mCastDefaults = nullptr;
	mCastState = nullptr;
	mPlayerAttackState = nullptr;
	PClassInfo *cls = PClassInfo::FindClass(cast->mCastClass);
	PClassInfo *actorBase = PClassInfo::FindClass(FName("Actor"));
	// The cast is shown from the class's defaults; no actor is spawned. If any of these tests
	// fails the class, defaults and state stay null, and the first tick ends the screen.
	if (cls != nullptr && actorBase != nullptr && cls->IsDescendantOf(actorBase) && cls->Defaults != nullptr)
	{
		mCastClass = cls;
		mCastDefaults = reinterpret_cast<AActor *>(cls->Defaults);
	}
	mAttackSounds.Clear();
	for (unsigned i = 0; i < cast->mAttackSounds.Size(); i++)
	{
		FCastSoundEntry entry;
		entry.mAttackKind = cast->mAttackSounds[i].mAttackKind;
		entry.mFrame = cast->mAttackSounds[i].mFrame;
		entry.mSoundName = cast->mAttackSounds[i].mSound;
		entry.mSound = S_FindSound(entry.mSoundName.GetText());
		mAttackSounds.Push(entry);
	}
	mDying = mAttacking = false;
	mFrameCount = mMeleeNext = 0;
	// With no tics left, the first Ticker call steps straight on from the see state.
	mStateTics = 0;
	if (mCastDefaults == nullptr) return;
	mCastState = mCastDefaults->SeeState;
	PClassInfo *pawn = PClassInfo::FindClass(FName("PlayerPawn"));
	// Player classes have one attack state, which Ticker uses every time; other classes alternate
	// between missile and melee.
	if (pawn != nullptr && mCastClass->IsDescendantOf(pawn))
	{
		mPlayerAttackState = mCastDefaults->MissileState;
		// The player in the cast wears the console player's colours.
		mCastTranslation = TRANSLATION(TRANSLATION_Players, consoleplayer);
	}
	else
	{
		mCastTranslation = mCastDefaults->Translation.index();
	}
	if (mCastDefaults->SeeSound.index() > 0)
		S_StartUnattachedSound(S_SoundName(mCastDefaults->SeeSound.index()), IntermissionChannel,
		                       IntermissionChannelFlags, 1.0, 0.0);
}

FState *DIntermissionScreenCast::StateAfter(FState *base, int offset) const
{
	if (base == nullptr || mCastClass == nullptr) return nullptr;
	const ActorInfo *info = mCastClass->GetActorInfo();
	// The index is only meaningful inside the class's own state array, so a base state from
	// another class gives null. In a class with 7 states, base 5 with offset 1 gives state 6, and
	// offset 2 gives null.
	if (info == nullptr || !info->OwnsState(base)) return nullptr;
	const ptrdiff_t index = (base - info->OwnedStates) + offset;
	// An attack sound's frame offset never reaches past the class's own states.
	if (index < 0 || index >= info->NumOwnedStates) return nullptr;
	return info->OwnedStates + index;
}

int DIntermissionScreenCast::StateTics(FState *state, bool endlessStays) const
{
	int tics = state->Tics;
	// A range of 4 adds 0 to 4 tics.
	if (state->TicRange > 0) tics += int(StateTicsRNG().GenRand32() % (uint32_t(state->TicRange) + 1));
	// An endless frame gets 15 tics in Ticker, which then ends the screen because the state's own
	// value is -1. Responder keeps the -1 for the first death frame, so an endless one ends at the
	// next tick.
	if (tics == -1 && !endlessStays) tics = 15;
	return tics;
}

void DIntermissionScreenCast::CheckAttackSound()
{
	if (!mAttacking || mCastDefaults == nullptr) return;
	// Kind 0 is the missile attack and 1 the melee attack. If a class uses one state for both, it
	// counts as missile.
	const uint8_t kind = mAttackState == mCastDefaults->MissileState ? 0 : 1;
	for (unsigned i = 0; i < mAttackSounds.Size(); i++)
	{
		if (mAttackSounds[i].mAttackKind != kind) continue;
		// Plays when the current state lies the entry's number of frames after the start of the
		// attack; 0 means the attack's first frame. The first match wins.
		if (StateAfter(mAttackState, mAttackSounds[i].mFrame) != mCastState) continue;
		S_StopAllSounds();
		S_StartUnattachedSound(mAttackSounds[i].mSoundName.GetText(), 1, IntermissionChannelFlags, 1.0, 0.0);
		return;
	}
}

int DIntermissionScreenCast::Ticker()
{
	mTicker++;
	if (--mStateTics > 0) return mCastState == nullptr ? -1 : 0;
	// Reached once the state's tics are used up. A dying cast whose state loops onto itself has
	// finished too, while a living one may loop.
	if (mCastState == nullptr || mCastState->Tics == -1 || mCastState->NextState == nullptr ||
	    (mDying && mCastState->NextState == mCastState))
		return -1;
	FState *see = mCastDefaults->SeeState;
	bool stop = false;
	// A player's attack state is held for its own tics, and then the walk resumes without
	// following the states after it.
	if (mCastState == mPlayerAttackState && mPlayerAttackState != nullptr)
	{
		stop = true;
	}
	else
	{
		mCastState = mCastState->NextState;
		CheckAttackSound();
		mFrameCount++;
		// The count is of state changes, not tics. The twelfth change since the last attack starts
		// a new one, but never during a death.
		if (mFrameCount == 12 && !mDying)
		{
			mAttacking = true;
			FState *attack;
			if (mPlayerAttackState != nullptr)
				attack = mPlayerAttackState;
			else if (mMeleeNext == 0)
			{
				attack =
				    mCastDefaults->MissileState ? mCastDefaults->MissileState : mCastDefaults->MeleeState;
				mMeleeNext = 1;
			}
			else
			{
				attack = mCastDefaults->MeleeState ? mCastDefaults->MeleeState : mCastDefaults->MissileState;
				mMeleeNext = 0;
			}
			if (attack != nullptr)
			{
				mAttackState = mCastState = attack;
				// The check above ran on the walking state; the attack's first frame needs its
				// own, for sounds with frame 0.
				CheckAttackSound();
			}
		}
		// An attack ends when it leads back to the see state or after twelve more changes, which
		// stops one that never returns.
		if (mAttacking && (mFrameCount == 24 || mCastState == see)) stop = true;
	}
	if (stop && mAttacking)
	{
		mAttacking = false;
		mFrameCount = 0;
		mCastState = see;
	}
	else if (stop)
	{
		mCastState = see;
	}
	if (mCastState == nullptr) return -1;
	mStateTics = StateTics(mCastState, false);
	return 0;
}

int DIntermissionScreenCast::Responder(const InputEventData *event)
{
	if (event->type != EV_KeyDown) return 0;
	// Further keys are used up without effect, so the death plays to its end.
	if (mDying) return 1;
	mDying = true;
	if (mCastClass == nullptr) return 1;
	const FName labels[2] = {FName("Death"), FName("Cast")};
	FState *death = mCastClass->FindState(2, labels, false);
	// Without a death to show, the key moves on at once.
	if (death == nullptr) return -1;
	mCastState = death;
	mStateTics = StateTics(death, true);
	// mDying stays set, so this count can no longer start an attack.
	mFrameCount = 0;
	mAttacking = false;
	PClassInfo *pawn = PClassInfo::FindClass(FName("PlayerPawn"));
	if (pawn != nullptr && mCastClass->IsDescendantOf(pawn))
	{
		// The hero dies in the voice of the console player's own body: its sound class and gender.
		const AActor *body =
		    consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].mo : nullptr;
		const int death = S_ResolvePlayerSound(body, S_FindSound("*death"));
		if (death > 0) S_SoundUnattached(IntermissionChannel, IntermissionChannelFlags, death, 1.0, 0.0);
	}
	else if (mCastDefaults->DeathSound.index() > 0)
		S_StartUnattachedSound(S_SoundName(mCastDefaults->DeathSound.index()), IntermissionChannel,
		                       IntermissionChannelFlags, 1.0, 0.0);
	return 1;
}

int DIntermissionScreenCast::CastSkin() const
{
	// A player class walking in its own sprite shows the skin the console player wears, as its
	// body in the game does; a class that refuses skins, or a frame of another sprite, does not.
	if (mCastDefaults == nullptr || mCastState == nullptr || (mCastDefaults->flags4 & AF4_NOSKIN) ||
	    mCastDefaults->SpawnState == nullptr || mCastState->sprite != mCastDefaults->SpawnState->sprite ||
	    PlayerSkins.Size() == 0)
		return 0;
	PClassInfo *pawn = PClassInfo::FindClass(FName("PlayerPawn"));
	if (pawn == nullptr || !mCastClass->IsDescendantOf(pawn)) return 0;
	bool playerClass = false;
	for (const FPlayerClass &cls : PlayerClasses)
		if (cls.Type == mCastClass) playerClass = true;
	if (!playerClass) return 0;
	const FBaseCVar *setting = GetCVar(consoleplayer, "Skin");
	const int skin = setting != nullptr ? setting->GetValueAs(CVAR_Int).Int : 0;
	// 0 stands for no skin, so a setting outside the list falls back to it: with 4 skins, 3 is
	// kept and 4 becomes 0.
	return skin > 0 && unsigned(skin) < PlayerSkins.Size() ? skin : 0;
}

void DIntermissionScreenCast::Drawer()
{
	Super::Drawer();
	FDrawList2D &list = Drawer2D();
	FFont *font = ScreenFont();
	if (!mCastName.IsEmpty() && font != nullptr)
	{
		const char *name =
		    mCastName[0] == '$' ? GStringTable.GetString(mCastName.GetText() + 1) : mCastName.GetText();
		// The text is drawn enlarged by the clean factor, so its width is enlarged before
		// centring: 100 units at factor 4 on 1280 pixels start at 440.
		const int x = (list.Width - font->StringWidth(name) * CleanXfac) / 2;
		DrawText(&list, font, 11, x, list.Height * 180 / 200, name, DTAG_CleanNoMove, 1, TAG_DONE);
	}
	if (mCastState == nullptr || mCastDefaults == nullptr) return;
	const FSpriteTexture frame =
	    GetSpriteTexture(mCastState, 0, CastSkin(), mCastDefaults->Scale.X, mCastDefaults->Scale.Y);
	FGameTexture *pic = Texture(frame.Texture);
	// A frame without a picture draws nothing.
	if (pic == nullptr) return;
	// The draw tag takes an integer, so the style's bytes are copied into one. The assertion stops
	// the build should the sizes ever differ.
	uint32_t style = 0;
	static_assert(sizeof(style) == sizeof(mCastDefaults->RenderStyle));
	memcpy(&style, &mCastDefaults->RenderStyle, sizeof(style));
	// The sprite stands at the middle of the 320x200 space with its origin at row 170.
	DrawTexture(&list, pic, 160, 170, DTAG_320x200, 1, DTAG_FlipX, int(frame.Mirrored), DTAG_DestWidthF,
	            pic->DisplayWidth * frame.ScaleX, DTAG_DestHeightF, pic->DisplayHeight * frame.ScaleY,
	            DTAG_RenderStyle, int(style), DTAG_Alpha, double(mCastDefaults->Alpha), DTAG_Translation,
	            mCastTranslation, TAG_DONE);
}

// ---- controller ----

DIntermissionScreen *DIntermissionController::Screen()
{
	// A screen can be destroyed from outside. The methods here fetch it through this one, so a
	// dead screen reads as none.
	if (mScreen != nullptr && mScreen->IsDestroyed()) mScreen = nullptr;
	return mScreen;
}

// Moves to the next action that has a screen. True means the controller goes on, false that the
// sequence is over.
bool DIntermissionController::NextPage()
{
	if (mDesc == nullptr) return false;
	// Tested before the screen is destroyed: an ending sequence keeps its last screen up for good,
	// and any other sequence stops here.
	if (mActionIndex == int(mDesc->mActions.Size()) && mDesc->mLink == NAME_None) return mEnding;

	int background = -1;
	bool flatfill = false;
	if (DIntermissionScreen *screen = Screen())
	{
		background = screen->mBackground;
		flatfill = screen->mFlatfill;
		screen->Destroy();
		mScreen = nullptr;
	}
	for (;;)
	{
		while (mActionIndex < int(mDesc->mActions.Size()))
		{
			FIntermissionAction *action = mDesc->mActions[unsigned(mActionIndex++)];
			// A wipe has no screen of its own. Its type goes to the hook and the search goes on to
			// the next action.
			if (action->mKind == EIntermissionKind::Wiper)
			{
				if (IntermissionHooks.SetWipe)
					IntermissionHooks.SetWipe(static_cast<FIntermissionActionWiper *>(action)->mWipeType);
				continue;
			}
			if (action->mKind == EIntermissionKind::GotoTitle) return false;
			DIntermissionScreen *screen;
			switch (action->mKind)
			{
			case EIntermissionKind::Fader:
				screen = new DIntermissionScreenFader;
				break;
			case EIntermissionKind::TextScreen:
				screen = new DIntermissionScreenText;
				break;
			case EIntermissionKind::Scroller:
				screen = new DIntermissionScreenScroller;
				break;
			case EIntermissionKind::Cast:
				screen = new DIntermissionScreenCast;
				break;
			default:
				screen = new DIntermissionScreen;
				break;
			}
			// Stored before Init runs, and the write barrier tells the collector of the new
			// reference.
			mScreen = screen;
			GC::WriteBarrier(this, screen);
			// Must come before Init, which replaces these only when the action names a background.
			screen->mBackground = background;
			screen->mFlatfill = flatfill;
			screen->Init(action, mFirstScreen);
			// Stays false across links, so only the controller's very first screen leaves its
			// music to Start().
			mFirstScreen = false;
			mLinkHops = 0;
			return true;
		}
		if (mDesc->mLink == NAME_None) return false;
		FIntermissionDescriptor *next = FindIntermission(mDesc->mLink);
		// Links that never reach an action end the sequence once every sequence has been tried.
		if (next == nullptr || ++mLinkHops > int(IntermissionDescriptors.CountUsed())) return false;
		// The link is read from the old descriptor, so it can go only now. The linked one comes
		// from the shared definitions and is not the controller's to delete.
		if (mOwnsDescriptor) delete mDesc;
		mDesc = next;
		mOwnsDescriptor = false;
		mActionIndex = 0;
	}
}

void DIntermissionController::Start()
{
	if (DIntermissionScreen *screen = Screen()) screen->Start();
}

bool DIntermissionController::Ticker()
{
	DIntermissionScreen *screen = Screen();
	if (screen == nullptr)
	{
		// With no screen the controller idles and stays alive until an advance is requested.
		if (mAdvance)
		{
			mAdvance = false;
			return NextPage();
		}
		return true;
	}
	const int result = screen->Ticker();
	// The responder only sets mAdvance, so a screen is never destroyed inside its own input
	// handler.
	if (result == -1 || mAdvance)
	{
		mAdvance = false;
		return NextPage();
	}
	return true;
}

bool DIntermissionController::Responder(const InputEventData *event)
{
	DIntermissionScreen *screen = Screen();
	if (screen == nullptr) return false;
	if (event->type == EV_KeyDown && event->data1 >= 0 && event->data1 < NUM_KEYS)
	{
		// These keys work from the first tick, before the wait below. Console and screenshot keys
		// are left for others to handle; menu and pause open the main menu.
		const FString &command = Bindings.GetBinding(event->data1);
		if (command.CompareNoCase("toggleconsole") == 0 || command.CompareNoCase("screenshot") == 0)
			return false;
		if (command.CompareNoCase("menu_main") == 0 || command.CompareNoCase("pause") == 0)
		{
			M_ActivateMenus(true, false);
			M_OpenMenu(FName("Mainmenu"), -1);
			return true;
		}
	}
	// Input left over from the level must not skip the screen.
	if (screen->mTicker < 2) return false;
	const int result = screen->Responder(event);
	if (result == -1) mAdvance = true;
	return result != 0;
}

void DIntermissionController::Drawer()
{
	DIntermissionScreen *screen = Screen();
	if (screen == nullptr) return;
	// Screens need not cover everything, and a fader without a picture draws nothing, so each
	// frame starts from black.
	Drawer2D().ClearScreen(0xFF000000);
	screen->Drawer();
}

void DIntermissionController::OnDestroy()
{
	if (DIntermissionScreen *screen = Screen()) screen->Destroy();
	mScreen = nullptr;
	if (mOwnsDescriptor) delete mDesc;
	mDesc = nullptr;
	// From here on the marker function no longer keeps this controller alive.
	LiveControllers.Delete(LiveControllers.Find(this));
	Super::OnDestroy();
}

DIntermissionController *F_CreateIntermission(FIntermissionDescriptor *desc, bool ownsDescriptor, bool ending)
{
	// Lasts until the function returns, so it covers the building of the first screen and nothing
	// later.
	FCleanScale320 scale;
	if (!MarkerRegistered)
	{
		GC::AddMarkerFunc(MarkControllers);
		MarkerRegistered = true;
	}
	// Must come before NextPage, whose first screen starts its own sound.
	S_StopAllSounds();
	gameaction = 0;
	gamestate = 2;
	auto *controller = new DIntermissionController;
	controller->mDesc = desc;
	controller->mOwnsDescriptor = ownsDescriptor;
	controller->mEnding = ending;
	// Listed before NextPage, so the collector can find the controller while screens are being
	// created.
	LiveControllers.Push(controller);
	// When the sequence is over at once, Destroy also frees a descriptor still owned here, so a
	// caller that gave it away must not use it after a null result.
	if (!controller->NextPage())
	{
		controller->Destroy();
		return nullptr;
	}
	return controller;
}

void F_DestroyControllersOf(FIntermissionDescriptor *desc)
{
	// Goes backwards because destroying a controller takes it off the list, and tests the index
	// again in case more than one has gone. A null descriptor matches all; otherwise the one a
	// controller is playing now counts, not the one it started with.
	for (unsigned i = LiveControllers.Size(); i-- > 0;)
	{
		if (i < LiveControllers.Size() && (desc == nullptr || LiveControllers[i]->mDesc == desc))
			LiveControllers[i]->Destroy();
	}
}

void F_DestroyAllControllers()
{
	F_DestroyControllersOf(nullptr);
}

void F_RunTestController(DIntermissionController *controller)
{
	if (controller == nullptr) return;
	// Without a hook nothing would ever tick the controller, so it is destroyed and does not
	// linger on the live list.
	if (IntermissionHooks.RunController)
		IntermissionHooks.RunController(controller);
	else
		controller->Destroy();
}

void DrawFullscreenSubtitle(FFont *font, const char *text)
{
	if (text == nullptr || *text == 0 || !*inter_subtitles || font == nullptr) return;
	if (*text == '$') text = GStringTable.GetString(text + 1);
	FDrawList2D &list = Drawer2D();
	const int scale = std::max(TextScale(), 1);
	const DVector2 size = TextScreenSize(list, scale);
	const int vw = int(size.X), vh = int(size.Y);
	int x, boxw, y, bh;
	TDynArray<FBrokenLines> lines;
	// Lines break 40 units short of the box, 20 for each side. A screen 400 wide gives a box of
	// 360 at x 20 and lines of up to 320; from 640 up the box stays 600 wide and centred.
	if (vw < 640)
	{
		lines = V_BreakTextLines(font, vw * 9 / 10 - 40, text, false);
		bh = int(lines.Size()) * font->GetHeight() + 20;
		x = vw / 20;
		boxw = vw - 2 * x;
		// The box's lower edge lies at nine tenths of the height: at 400 high, two lines of 10
		// make a box of 40 starting at 320.
		y = vh * 9 / 10 - bh;
	}
	else
	{
		lines = V_BreakTextLines(font, 560, text, false);
		bh = int(lines.Size()) * font->GetHeight() + 20;
		x = vw / 2 - 300;
		boxw = 600;
		y = std::max(0, vh * 9 / 10 - bh);
	}
	// Dim takes real pixels, so the box is scaled up here, while the text below is placed in
	// virtual units.
	Dim(list, 0, x * scale, y * scale, boxw * scale, bh * scale, 0.5f);
	for (unsigned i = 0; i < lines.Size(); i++)
		DrawText(&list, font, 11, x + 20, y + 10 + int(i) * font->GetHeight(), lines[i].Text.GetText(),
		         DTAG_VirtualWidth, vw, DTAG_VirtualHeight, vh, DTAG_KeepRatio, 1, TAG_DONE);
}

DEFINE_NATIVE_STATIC(_Screen, GetTextScreenSize, Screen_GetTextScreenSize);
