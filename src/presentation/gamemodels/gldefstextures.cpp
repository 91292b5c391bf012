// The texture blocks of the render definitions and the older SKYBOXES lump: skyboxes, brightmaps,
// glowing flats and walls, and the detail block, which is read and discarded. Brightmaps and the
// glow bits go onto the texture manager's textures.
#include <algorithm>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "presentation/gamemodels/gldefs.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/skyboxtexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/colorization.h"

namespace
{
	// The glow colour is the picture's average, found when first asked for.
	constexpr int32_t GlowFromTexture = 0x10;

	FGameTexture *FindTexture(const char *name, ETextureUse use, bool overrides)
	{
		return FindDefinitionTexture(name, use, overrides);
	}

	bool IsIwadFile(int file)
	{
		// Both bounds are inclusive. The last test keeps a negative index from matching should the
		// bounds themselves be negative.
		return file >= fileSystem.IwadFirstFile && file <= fileSystem.IwadLastFile && file >= 0;
	}
} // namespace

// Ids of 0 and below both come back as nullptr, so callers have one failure to test for. With
// `overrides` set, the search may also return replacements such as the sky boxes AddSkybox
// registers.
FGameTexture *FindDefinitionTexture(const char *name, ETextureUse use, bool overrides)
{
	const int id =
	    TexMan.CheckForTexture(name, use, TEXMAN_TryAnyType | (overrides ? TEXMAN_AcceptOverride : 0));
	return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
}

// The use word is optional: any other token is put back for the caller to read as the texture
// name. A texture that is itself called "flat" therefore needs a use word in front of it.
ETextureUse GLDefsReader::ReadUseType()
{
	sc.MustGetString();
	if (sc.CurrentEquals("texture")) return ETextureUse::Wall;
	if (sc.CurrentEquals("flat")) return ETextureUse::Flat;
	if (sc.CurrentEquals("sprite")) return ETextureUse::Sprite;
	sc.UnGet();
	return ETextureUse::Any;
}

// With neither word every texture passes; with both, coming from either place is enough. A texture
// without an image source, or whose source has no lump, fails as soon as one of the words is
// given.
bool GLDefsReader::FromWantedFile(FGameTexture *texture, bool iwad, bool thisWad)
{
	if (!iwad && !thisWad) return true;
	const FImageSource *source = texture->GetImageSource();
	const int lump = source != nullptr ? source->Lump : -1;
	if (lump < 0) return false;
	const int file = fileSystem.GetLumpFileIndex(lump);
	const bool sameFile = file == fileSystem.GetLumpFileIndex(currentLump);
	return iwad ? IsIwadFile(file) || (thisWad && sameFile) : sameFile;
}

namespace
{
	// A finished sky box replaces the sky texture of its name: later look-ups that accept
	// overrides find it first.
	void AddSkybox(FSkyBox *box, const FString &name)
	{
		// The faces must be filled in before this call, so both readers add the box only after
		// their face loop.
		box->UpdateImage();
		auto *texture = new FGameTexture(box, name.GetText());
		texture->UseType = ETextureUse::Override;
		TexMan.AddGameTexture(texture);
	}

	// A sky box being read, held so that a script error on the way leaves nothing behind.
	struct FSkyBoxInProgress
	{
		explicit FSkyBoxInProgress(const char *name) : box(new FSkyBox(name)) { box->AddRef(); }
		~FSkyBoxInProgress() { box->Release(); }
		// A copy would call Release a second time for the single AddRef in the constructor.
		FSkyBoxInProgress(const FSkyBoxInProgress &) = delete;
		FSkyBoxInProgress &operator=(const FSkyBoxInProgress &) = delete;
		FSkyBox *box;
	};
} // namespace

// Each entry is a name followed by six faces of the form `{ map NAME }`. Unlike ReadSkybox, it
// always sets fliptop and refuses three faces.
void ReadSkyboxesLump()
{
	const int lump = fileSystem.CheckNumForName("SKYBOXES");
	if (lump < 0) return;
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	while (sc.GetString())
	{
		const FString name = sc.TokenText;
		const FSkyBoxInProgress reading(name.GetText());
		FSkyBox *box = reading.box;
		box->fliptop = true;
		sc.MustGetStringName("{");
		int faces = 0;
		bool bad = false;
		while (!sc.CheckString("}"))
		{
			sc.MustGetStringName("{");
			sc.MustGetStringName("map");
			sc.MustGetString();
			// Surplus faces are still parsed and counted, so the check after the loop sees the
			// true number, but they are not written past the sixth entry.
			if (faces < 6)
			{
				FGameTexture *face = FindTexture(sc.TokenText, ETextureUse::Wall, false);
				if (face == nullptr)
				{
					sc.ScriptMessage("Texture '%s' not found in Vavoom skybox '%s'\n", sc.TokenText,
					                 name.GetText());
					// Reading goes on to report other missing faces and to reach the closing
					// brace; the box is then dropped instead of registered.
					bad = true;
				}
				box->faces[faces] = face;
			}
			sc.MustGetStringName("}");
			faces++;
		}
		if (faces != 6) sc.ScriptError("%s: Skybox definition requires 6 faces", name.GetText());
		if (!bad) AddSkybox(box, name);
	}
}

void GLDefsReader::ReadSkybox()
{
	sc.MustGetString();
	const FString name = sc.TokenText;
	const FSkyBoxInProgress reading(name.GetText());
	FSkyBox *box = reading.box;
	// The token after the name is either the optional `fliptop` or the opening brace, which is put
	// back for the check below.
	sc.GetString();
	if (sc.CurrentEquals("fliptop"))
		box->fliptop = true;
	else
		sc.UnGet();
	sc.MustGetStringName("{");
	int faces = 0;
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		// An unknown face is named and drawn with the default texture.
		if (faces < 6)
			box->faces[faces] = TexMan.GetGameTexture(TexMan.GetTextureID(
			    sc.TokenText, ETextureUse::Wall, TEXMAN_TryAnyType | TEXMAN_AcceptOverride));
		faces++;
	}
	// The sky box stands even with a face count the error below refuses.
	AddSkybox(box, name);
	if (faces != 3 && faces != 6)
		sc.ScriptError("%s: Skybox definition requires either 3 or 6 faces", name.GetText());
}

// The settings are collected first and applied after the closing brace, because `iwad` or
// `thiswad` may follow the `map` they restrict. An unknown texture does not stop the parsing,
// which still has to get past the block.
void GLDefsReader::ReadBrightmap()
{
	const ETextureUse use = ReadUseType();
	sc.MustGetString();
	FGameTexture *texture = FindTexture(sc.TokenText, use, true);
	const char *textureName = texture != nullptr ? texture->Name.GetText() : "(null)";
	sc.MustGetStringName("{");
	bool disableFullbright = false, thisWad = false, iwad = false;
	FGameTexture *brightmap = nullptr;
	bool named = false;
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("disablefullbright"))
		{
			disableFullbright = true;
		}
		else if (sc.CurrentEquals("thiswad"))
		{
			thisWad = true;
		}
		else if (sc.CurrentEquals("iwad"))
		{
			iwad = true;
		}
		else if (sc.CurrentEquals("map"))
		{
			sc.MustGetString();
			if (named) Printf("Multiple brightmap definitions in texture %s\n", textureName);
			named = true;
			// The last `map` wins even when its texture is missing: the result is then null and
			// the texture keeps the brightmap it had.
			brightmap = FindTexture(sc.TokenText, ETextureUse::Any, false);
			if (brightmap == nullptr)
				Printf("Brightmap '%s' not found in texture '%s'\n", sc.TokenText, textureName);
		}
	}
	if (texture == nullptr || !FromWantedFile(texture, iwad, thisWad)) return;
	if (brightmap != nullptr) FGameTexture::SetLayer(texture->Brightmap, brightmap->GetTexture());
	// The flag is also cleared, so a later block without the word undoes an earlier one that had
	// it.
	if (disableFullbright)
		texture->Flags |= GTexf_NoFullbrightFrames;
	else
		texture->Flags &= ~GTexf_NoFullbrightFrames;
}

void GLDefsReader::ReadGlow()
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("flats") || sc.CurrentEquals("walls"))
		{
			// The keyword has to be tested before the brace is read, since that replaces the
			// current token.
			const ETextureUse use = sc.CurrentEquals("flats") ? ETextureUse::Flat : ETextureUse::Wall;
			sc.MustGetStringName("{");
			while (!sc.CheckString("}"))
			{
				sc.MustGetString();
				if (FGameTexture *t = FindTexture(sc.TokenText, use, false))
					t->Flags |= GTexf_Glowing | GlowFromTexture | GTexf_Fullbright;
			}
		}
		else if (sc.CurrentEquals("texture"))
		{
			// Commas separate this entry's values.
			sc.SetCMode(true);
			sc.MustGetString();
			FGameTexture *t = FindTexture(sc.TokenText, ETextureUse::Flat, false);
			sc.MustGetStringName(",");
			sc.MustGetString();
			const uint32_t colour = uint32_t(V_ColorFromString(sc.TokenText)) & 0xffffff;
			bool fullbright = false, hasHeight = false;
			int height = 0;
			// Accepted endings are nothing, `, 64`, `, 64, fullbright` and `, fullbright`; a
			// height cannot follow the word.
			if (sc.CheckString(","))
			{
				if (sc.CheckNumber())
				{
					hasHeight = true;
					height = sc.Number;
					if (sc.CheckString(","))
					{
						sc.MustGetStringName("fullbright");
						fullbright = true;
					}
				}
				else
				{
					sc.MustGetStringName("fullbright");
					fullbright = true;
				}
			}
			// Must come before the `continue` below, or an unknown texture would leave the scanner
			// in C mode for the rest of the lump.
			sc.SetCMode(false);
			if (t == nullptr) continue;
			// The clamp keeps the cast from wrapping: 40000 is stored as 32767.
			if (hasHeight) t->GlowHeight = int16_t(std::clamp(height, -32768, 32767));
			if (fullbright) t->Flags |= GTexf_Fullbright;
			// A colour of 0 leaves the glow colour and glow bits as they were, while height and
			// fullbright still apply. For other colours GlowFromTexture is cleared so that the
			// given colour is not replaced by the picture's average.
			if (colour != 0)
			{
				t->GlowColor = colour;
				t->Flags = (t->Flags | GTexf_Glowing) & ~GlowFromTexture;
			}
		}
	}
}

void GLDefsReader::ReadDetail()
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (!sc.CurrentEquals("walls") && !sc.CurrentEquals("flats")) continue;
		// Without a brace right after the keyword, a name and up to four numbers come first.
		if (!sc.CheckString("{"))
		{
			sc.MustGetString();
			// The loop body is empty because CheckFloat itself consumes the number; it stops at
			// the first token that is not one.
			for (int i = 0; i < 4 && sc.CheckFloat(); i++)
			{
			}
			sc.MustGetStringName("{");
		}
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			sc.MustGetString();
			for (int i = 0; i < 4 && sc.CheckFloat(); i++)
			{
			}
		}
	}
}

// Packs the block into three words with colours in the low 24 bits. The top byte of AddColor holds
// the blend mode in bits 24 to 26, invert in bit 27 and a mark for a record in use in bit 28; that
// of ModulateColor holds a multiplier and that of BlendColor an alpha.
void GLDefsReader::ReadColorization()
{
	sc.MustGetString();
	const FName name(sc.TokenText);
	TextureColorization record;
	// White with multiplier 1 is the neutral value, which the test at the end compares against.
	record.ModulateColor = 0x01ffffff;
	// Commas separate the values of a colour line.
	sc.SetCMode(true);
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("desaturationfactor"))
		{
			sc.MustGetFloat();
			record.Desaturation = float(sc.Float);
		}
		else if (sc.CurrentEquals("addcolor"))
		{
			sc.MustGetString();
			// The top byte is kept, so a blend mode or invert given earlier in the block survives.
			record.AddColor =
			    (record.AddColor & 0xff000000u) | (uint32_t(V_ColorFromString(sc.TokenText)) & 0xffffff);
		}
		else if (sc.CurrentEquals("modulatecolor"))
		{
			sc.MustGetString();
			uint32_t multiplier = 1;
			const uint32_t colour = uint32_t(V_ColorFromString(sc.TokenText)) & 0xffffff;
			if (sc.CheckString(","))
			{
				sc.MustGetNumber();
				// Only the low byte fits: 2 with colour 0xff8000 gives 0x02ff8000, while 256 wraps
				// to 0.
				multiplier = uint32_t(sc.Number) & 0xff;
			}
			record.ModulateColor = colour | multiplier << 24;
		}
		else if (sc.CurrentEquals("blendcolor"))
		{
			sc.MustGetString();
			const uint32_t colour = uint32_t(V_ColorFromString(sc.TokenText)) & 0xffffff;
			sc.MustGetStringName(",");
			sc.MustGetString();
			static const char *const modes[] = {"none", "alpha", "screen", "overlay", "hardlight", nullptr};
			const int mode = sc.FindInTable(modes);
			if (mode < 0) sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
			// Only the three mode bits are replaced, leaving invert and the added colour alone;
			// overlay, at index 3, sets 0x03000000.
			record.AddColor = (record.AddColor & ~0x07000000u) | uint32_t(mode < 0 ? 0 : mode) << 24;
			uint32_t alpha = 0;
			// Only `alpha` takes a third value, where 0.5 becomes 127; the other modes store an
			// alpha of 0.
			if (mode == 1)
			{
				sc.MustGetStringName(",");
				sc.MustGetFloat();
				alpha = sc.Float < 0 ? 0 : sc.Float > 1 ? 255 : uint32_t(sc.Float * 255);
			}
			record.BlendColor = colour | alpha << 24;
		}
		else if (sc.CurrentEquals("invert"))
		{
			record.AddColor |= 0x08000000u;
		}
		else
		{
			sc.ScriptError("Unknown token '%s'", sc.TokenText);
		}
	}
	sc.SetCMode(false);
	// A blend colour alone changes nothing: the record counts only with one of the others.
	if (record.AddColor != 0 || record.ModulateColor != 0x01ffffff || record.Desaturation != 0)
	{
		// Set only after the test above, which would otherwise find AddColor nonzero for every
		// record.
		record.AddColor |= 0x10000000u;
		TexMan.TextureManipulations.Insert(name, record);
	}
	else
	{
		// A block with no effect deletes the record an earlier block stored under the same name.
		TexMan.TextureManipulations.Remove(name);
	}
}
