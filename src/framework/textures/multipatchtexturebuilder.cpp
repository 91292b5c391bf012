// The multipatch texture builder: TEXTURE1/TEXTURE2 with PNAMES, the composed-texture blocks of
// TEXTURES, and the deferred resolution and building of all recipes (see
// multipatchtexturebuilder.h).
#include "framework/textures/multipatchtexturebuilder.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/textures/textureservices.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"

namespace
{
	// Assembling the value byte by byte works at any alignment and on any host byte order. Each
	// byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
	// overflow a signed int. The bytes 01 02 00 00 give 513.
	int32_t Read32(const uint8_t *p)
	{
		return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
		               (uint32_t(p[3]) << 24));
	}
	// The result is signed, which patch positions and the callers' tests for negative fields
	// depend on: the bytes FF FF give -1, not 65535.
	int16_t Read16(const uint8_t *p)
	{
		return int16_t(p[0] | (p[1] << 8));
	}

	FString Name8(const uint8_t *p)
	{
		// The ninth byte stays zero, so a name that fills all eight bytes is still terminated; a
		// shorter one ends at its first zero.
		char name[9] = {};
		memcpy(name, p, 8);
		return FString(name);
	}

	// Why a defined texture of width x height cannot be made, or empty when it can: a size of 0 or
	// less (the directory's fields are signed) would become a huge unsigned one, and one past the
	// largest picture would ask for gigabytes once drawn.
	FString UnusableSize(const FString &name, int lump, int width, int height)
	{
		FString why;
		if (width <= 0 || height <= 0)
			why.Format("Texture %s has invalid dimensions (%d, %d)\n", name.GetText(), width, height);
		else if (!imageformat::SizeIsSane(width, height))
			why.Format("Texture %s in %s is %d x %d, past the largest picture (%d texels a side, %d MB "
			           "of texels)\n",
			           name.GetText(), fileSystem.GetLumpFullName(lump), width, height,
			           int(imageformat::MaxPictureSide), int(imageformat::MaxPictureBytes >> 20));
		return why;
	}
} // namespace

// ---- TEXTURE1 and TEXTURE2 ----

void FMultipatchTextureBuilder::AddTextureDirectories(int texture1, int texture2, int pnames)
{
	// Taken before either lump adds a texture, so both directories test for duplicates from the
	// same starting point.
	const int firstdup = TexMan.NumTextures();
	for (int i = 0; i < 2; i++)
	{
		const int lump = i == 0 ? texture1 : texture2;
		// A negative lump number stands for a directory that is not there.
		if (lump < 0) continue;
		FileData data = fileSystem.ReadFile(lump);
		AddTextureDirectory(data.bytes(), data.size(), lump, pnames, firstdup, i == 0);
	}
}

// Reads the patch names, then works out which of two entry layouts the whole lump uses, then
// registers the entries one by one. A bad entry ends the walk, but the textures registered before
// it stay.
void FMultipatchTextureBuilder::AddTextureDirectory(const uint8_t *data, size_t length, int lump, int pnames,
                                                    int firstdup, bool texture1)
{
	TDynArray<FString> patchnames;
	{
		FileData names = fileSystem.ReadFile(pnames);
		const int32_t count = names.size() >= 4 ? Read32(names.bytes()) : 0;
		if (count < 0)
		{
			Printf("Corrupt PNAMES lump found (negative amount of entries reported)\n");
			return;
		}
		// The lump is a 4-byte count followed by 8-byte names, and the count is cut to what the
		// lump really holds. With 36 bytes, (36 - 4) / 8 = 4 names fit, so a reported count of 10
		// is read as 4.
		const uint32_t fit = names.size() >= 4 ? uint32_t((names.size() - 4) / 8) : 0;
		uint32_t used = uint32_t(count);
		if (used > fit)
		{
			Printf("PNAMES lump is shorter than required (%u entries reported but only %d bytes (%d entries) "
			       "long\n",
			       unsigned(count), int(names.size()), int(fit));
			used = fit;
		}
		for (uint32_t i = 0; i < used; i++)
			patchnames.Push(Name8(names.bytes() + 4 + 8 * size_t(i)));
	}

	const int32_t numTextures = length >= 4 ? Read32(data) : 0;
	// Taken as unsigned and computed in 64 bits, a negative count becomes a huge one and fails
	// here: -1 would need 4294967295 * 4 + 4 bytes. Passing this test also means that the whole
	// offset table lies inside the lump, so both loops below may read it freely.
	if (uint64_t(length) < uint64_t(uint32_t(numTextures)) * 4 + 4)
	{
		Printf("Texture directory is too short\n");
		return;
	}
	if (numTextures <= 0) return;

	// The long layout has a 22-byte header with the patch count at byte 20; the short one has 18
	// bytes with the count at byte 16. In a short entry, bytes 18 and 20 already hold the first
	// patch's x and y, so a nonzero x or a negative y gives the layout away. One such entry
	// decides for the whole lump.
	bool strife = false;
	for (int32_t i = 0; i < numTextures; i++)
	{
		const uint32_t offset = uint32_t(Read32(data + 4 + 4 * size_t(i)));
		if (offset > length)
		{
			Printf("Bad texture directory\n");
			return;
		}
		// Too close to the end for this test to read. The second loop, which knows the header size
		// by then, decides whether the entry is usable.
		if (size_t(offset) + 22 > length) continue;
		if (Read16(data + offset + 20) < 0 || Read16(data + offset + 18) != 0)
		{
			strife = true;
			break;
		}
	}

	for (int32_t i = 0; i < numTextures; i++)
	{
		const uint32_t offset = uint32_t(Read32(data + 4 + 4 * size_t(i)));
		// An entry whose header does not lie inside the lump cannot be read.
		if (offset > length || size_t(offset) + (strife ? 18 : 22) > length)
		{
			Printf("Bad texture directory\n");
			return;
		}
		const uint8_t *entry = data + offset;
		if (i == 0 && texture1)
		{
			// The first wall texture of the game gives its size to the null texture.
			if (FGameTexture *null = TexMan.GetGameTexture(0))
			{
				null->TexelWidth = uint16_t(Read16(entry + 12));
				null->TexelHeight = uint16_t(Read16(entry + 14));
				null->DisplayWidth = null->TexelWidth;
				null->DisplayHeight = null->TexelHeight;
				null->ScaleX = null->ScaleY = 1;
			}
		}
		const FString name = Name8(entry);
		// The first definition of a name wins; a later one is passed over without a record.
		if (TexMan.HasNameFrom(name.GetText(), firstdup)) continue;
		// The bytes left from the entry to the end of the lump go along, so that the patch list
		// can be checked against them.
		AddDirectoryEntry(entry, length - offset, patchnames, strife, lump,
		                  i == 0 && texture1 ? ETextureUse::FirstDefined : ETextureUse::Wall);
		if (Progress != nullptr) Progress();
	}
}

void FMultipatchTextureBuilder::AddDirectoryEntry(const uint8_t *entry, size_t available,
                                                  const TDynArray<FString> &patchnames, bool strife, int lump,
                                                  ETextureUse usetype)
{
	const int count = Read16(entry + (strife ? 16 : 20));
	const size_t headsize = strife ? 18 : 22, patchsize = strife ? 6 : 10;
	if (count < 0) ThrowRecoverableError("Bad texture directory");
	// The whole patch list must fit before a record is pushed. Three patches need 22 + 3 * 10 = 52
	// bytes in the long layout and 18 + 3 * 6 = 36 in the short one.
	if (headsize + size_t(count) * patchsize > available)
	{
		Printf("Bad texture directory\n");
		return;
	}
	// The reference points into the array, so no other record may be pushed while it is in use.
	FTextureBuildRecord &record = BuildRecords[BuildRecords.Push(FTextureBuildRecord())];
	record.Parts.Resize(count);
	record.References.Resize(count);
	record.Width = Read16(entry + 12);
	record.Height = Read16(entry + 14);
	record.Name = Name8(entry);
	// The scale bytes count eighths, and 0 means unscaled: 16 gives 2.0, 4 gives 0.5.
	record.ScaleX = entry[10] != 0 ? entry[10] / 8.0 : 1.0;
	record.ScaleY = entry[11] != 0 ? entry[11] / 8.0 : 1.0;
	// The flag is the top bit of the 16-bit field, so a sign test reads it: 0x8000 comes back
	// negative.
	record.WorldPanning = Read16(entry + 8) < 0;
	for (int i = 0; i < count; i++)
	{
		const uint8_t *patch = entry + headsize + size_t(i) * patchsize;
		// A patch starts with x, y and its index into the PNAMES list; the remaining four bytes of
		// the long layout are not read. The error text below counts entries from one, hence number
		// + 1.
		const int number = Read16(patch + 4);
		if (number < 0 || number >= int(patchnames.Size()))
		{
			ThrowRecoverableError(
			    "Bad PNAMES and/or texture directory:\n\nPNAMES has %d entries, but\n%s wants to use "
			    "entry %d.",
			    int(patchnames.Size()), record.Name.GetText(), number + 1);
		}
		record.Parts[i].OriginX = Read16(patch);
		record.Parts[i].OriginY = Read16(patch + 2);
		record.References[i].Name = patchnames[number];
		record.References[i].UseType = ETextureUse::Patch;
	}
	// Such a texture is still made: it has no part to wait for, so it is built at once from an
	// empty list.
	if (count == 0) Printf("Texture %s is left without any patches\n", record.Name.GetText());
	// An unusable size gets the rule of the text definitions, a 1 x 1 null texture.
	if (const FString why = UnusableSize(record.Name, lump, record.Width, record.Height); !why.IsEmpty())
	{
		// The message goes through "%s" because it contains a texture name, in which a percent
		// sign would otherwise be taken as a format.
		Printf("%s", why.GetText());
		record.Width = record.Height = 1;
		usetype = ETextureUse::Null;
	}
	record.DefinitionLump = lump;
	CreateDefinedTexture(record, usetype);
}

// Registers the recipe's texture without a picture. Until BuildTexture sets its Base, that null
// pointer is how the resolving code recognises a recipe that is still to be built. The size,
// scale, offsets and flags are copied here, so the record must be filled in before the call.
void FMultipatchTextureBuilder::CreateDefinedTexture(FTextureBuildRecord &record, ETextureUse usetype)
{
	FGameTexture *tex = new FGameTexture(nullptr, record.Name.GetText());
	tex->TexelWidth = uint16_t(record.Width);
	tex->TexelHeight = uint16_t(record.Height);
	// The scale divides: 128 texels at a scale of 2 are shown 64 units wide.
	tex->DisplayWidth = float(record.Width / record.ScaleX);
	tex->DisplayHeight = float(record.Height / record.ScaleY);
	tex->ScaleX = float(record.ScaleX);
	tex->ScaleY = float(record.ScaleY);
	tex->LeftOffset[0] = int16_t(record.LeftOffset[0]);
	tex->LeftOffset[1] = int16_t(record.LeftOffset[1]);
	tex->TopOffset[0] = int16_t(record.TopOffset[0]);
	tex->TopOffset[1] = int16_t(record.TopOffset[1]);
	tex->UseType = usetype;
	if (record.WorldPanning) tex->Flags |= GTexf_WorldPanning;
	if (record.NoTrim) tex->Flags |= GTexf_NoTrim;
	tex->NoDecals = record.NoDecals;
	TexMan.AddGameTexture(tex, true);
	record.Texture = tex;
}

// ---- TEXTURES definitions ----

void FMultipatchTextureBuilder::ParsePatch(FScriptScanner &sc, FTextureBuildRecord &record,
                                           FTexturePart &part, FPartReference &ref)
{
	// The form is name, x, y and an optional block in braces. An empty name is read through to the
	// end like any other, and the caller then drops the part.
	sc.MustGetString();
	ref.Name = sc.TokenText;
	sc.MustGetStringName(",");
	sc.MustGetNumber();
	part.OriginX = int16_t(sc.Number);
	sc.MustGetStringName(",");
	sc.MustGetNumber();
	part.OriginY = int16_t(sc.Number);

	// Flips and rotation are only collected inside the block and combined after it, so their order
	// in the text does not matter.
	bool flipx = false, flipy = false;
	int rotate = 0;
	if (sc.CheckString("{"))
	{
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (sc.CurrentEquals("flipx"))
				flipx = true;
			else if (sc.CurrentEquals("flipy"))
				flipy = true;
			else if (sc.CurrentEquals("rotate"))
			{
				sc.MustGetNumber();
				const int angle = sc.Number;
				if (angle % 90 != 0) sc.ScriptError("Rotation must be a multiple of 90 degrees.");
				// Adding 4 before the second remainder brings negative angles into 0..3: -90 gives
				// -1, then 3, the same as 270. An angle of 450 gives 5, then 1.
				rotate = ((angle / 90) % 4 + 4) % 4;
			}
			else if (sc.CurrentEquals("Translation"))
			{
				// Translation and Blend exclude each other: each clears both fields first, so the
				// later one in the block wins.
				part.Blend = 0;
				part.Translation = 0;
				// Complex keeps BuildTexture from sharing the patch's picture unchanged, even for
				// a single part that fits exactly.
				record.Complex = true;
				sc.MustGetString();
				static const char *const builtin[] = {"gold", "red", "green", "blue", "inverse", nullptr};
				const int which = sc.FindInTable(builtin);
				// Blend holds either a small code or a colour. The codes are 1 for ice, 2..32 for
				// desaturation and 34 upwards for the named maps; their top byte is zero, while a
				// blend colour always has a nonzero one.
				if (which >= 0)
					part.Blend = 34 + which;
				else if (sc.CurrentEquals("ICE"))
					part.Blend = 1;
				else if (sc.CurrentEquals("DESATURATE"))
				{
					sc.MustGetStringName(",");
					sc.MustGetNumber();
					// The clamp keeps the code within 2..32: an amount of 1 or less gives 2, and
					// 31 or more gives 32.
					part.Blend = 2 + std::clamp(sc.Number - 1, 0, 30);
				}
				else
				{
					// The word just read is already the first range of a custom translation, so it
					// is handed back for the loop to read.
					sc.UnGet();
					FTranslationRemap remap;
					// Starting from the identity leaves colours that no range touches as they are.
					// The ranges accumulate in this one table, and one that fails is reported
					// without stopping the loop.
					remap.MakeIdentity();
					do
					{
						sc.MustGetString();
						FString error;
						if (!TranslationService->AddToTranslation(remap, sc.TokenText, error))
							sc.ScriptMessage("Error in translation '%s':\n\x1cK%s\n", sc.TokenText,
							                 error.GetText());
					} while (sc.CheckString(","));
					part.Translation = TranslationService->StoreTranslation(0, remap);
				}
			}
			else if (sc.CurrentEquals("Colormap"))
			{
				float v[6] = {0, 0, 0, 0, 0, 0};
				int n = 0;
				do
				{
					sc.MustGetFloat();
					v[n++] = float(sc.Float);
				} while (n < 6 && sc.CheckString(","));
				// Only a full set of six numbers gives both colours. With fewer, the first three
				// become the second colour and the first is 0, 0, 0; a fourth or fifth number is
				// ignored.
				const int index = n >= 6 ? AddSpecialColormap(v[0], v[1], v[2], v[3], v[4], v[5])
				                         : AddSpecialColormap(0, 0, 0, v[0], v[1], v[2]);
				part.Blend = 33 + index;
			}
			else if (sc.CurrentEquals("Blend"))
			{
				part.Blend = 0;
				part.Translation = 0;
				record.Complex = true;
				int color;
				if (sc.CheckNumber())
				{
					const int r = sc.Number;
					sc.MustGetStringName(",");
					sc.MustGetNumber();
					const int g = sc.Number;
					sc.MustGetStringName(",");
					sc.MustGetNumber();
					// Packed as 0xRRGGBB, each component keeping its low eight bits: 255, 128, 0
					// gives 0xFF8000, and 256 wraps to 0.
					color = ((r & 255) << 16) | ((g & 255) << 8) | (sc.Number & 255);
				}
				else
				{
					sc.MustGetString();
					color = V_ColorFromScanner(sc) & 0xFFFFFF;
				}
				if (sc.CheckString(","))
				{
					sc.MustGetFloat();
					// The amount goes into the top byte, limited to 1..254. The lower bound keeps
					// a tiny amount apart from the small codes (0.001 gives 1), the upper one
					// apart from 255, which marks a colour without an amount. An amount of 0.5
					// gives 127; zero or less turns the blend off.
					if (sc.Float > 0)
						part.Blend = color | (std::clamp(int(sc.Float * 255), 1, 254) << 24);
					else
						part.Blend = 0;
				}
				else
				{
					part.Blend = int32_t(uint32_t(color) | 0xFF000000u);
				}
			}
			else if (sc.CurrentEquals("alpha"))
			{
				sc.MustGetFloat();
				// Fixed point with 65536 as fully opaque: 0.5 is stored as 32768.
				part.Alpha = int32_t(std::clamp(sc.Float * 65536, 0.0, 65536.0));
			}
			else if (sc.CurrentEquals("style"))
			{
				static const char *const styles[] = {
				    "copy",     "translucent", "add",          "subtract", "reversesubtract",
				    "modulate", "copyalpha",   "copynewalpha", "overlay",  nullptr};
				sc.MustGetString();
				// The position in the table is the stored operation, so the order of the names
				// must not change. The plain copy is 0 and alone leaves Complex untouched.
				part.op = uint8_t(sc.MustFindInTable(styles));
				if (part.op != 0) record.Complex = true;
			}
			else if (sc.CurrentEquals("useoffsets"))
			{
				ref.UseOffsets = true;
			}
		}
	}
	// A vertical flip equals a half turn plus a horizontal flip, so no separate bit is needed. The
	// low two bits hold the quarter turns and bit 2 the mirror: flipy alone gives 2 | 4 = 6, and
	// flipx with flipy cancels the mirror and gives 2.
	if (flipy)
	{
		rotate = (rotate + 2) % 4;
		flipx = !flipx;
	}
	part.Rotate = uint8_t(rotate | (flipx ? 4 : 0));
}

// Reads one definition into a new record and registers its texture at once. Part names are only
// stored here; ResolveParts looks them up later, so a definition may use a texture that is defined
// after it. C mode is on for the length of the definition and switched off at the end.
void FMultipatchTextureBuilder::ReadTextureDefinition(FScriptScanner &sc, ETextureUse usetype, int lump)
{
	FTextureBuildRecord &record = BuildRecords[BuildRecords.Push(FTextureBuildRecord())];
	record.Textual = true;
	sc.SetCMode(true);
	bool optional = false;
	sc.MustGetString();
	if (sc.CurrentEquals("optional"))
	{
		sc.MustGetString();
		// "optional" may itself be the texture's name. In "optional, 64, 64" a comma follows,
		// which is handed back for the check below; in "optional FOO, 64, 64" it is a keyword
		// before the name FOO.
		if (sc.CurrentEquals(","))
		{
			sc.UnGet();
			record.Name = "optional";
		}
		else
		{
			optional = true;
			record.Name = sc.TokenText;
		}
	}
	else
	{
		record.Name = sc.TokenText;
	}
	record.Name.ToUpper();
	sc.MustGetStringName(",");
	sc.MustGetNumber();
	record.Width = sc.Number;
	sc.MustGetStringName(",");
	sc.MustGetNumber();
	record.Height = sc.Number;
	record.DefinitionLump = lump;
	// Offset fills both offset pairs until an Offset2 has been seen, so Offset2 keeps its values
	// whichever of the two comes first.
	bool offset2set = false;
	if (sc.CheckString("{"))
	{
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (sc.CurrentEquals("XScale"))
			{
				sc.MustGetFloat();
				record.ScaleX = sc.Float;
				if (record.ScaleX == 0)
					sc.ScriptError("Texture %s is defined with null x-scale\n", record.Name.GetText());
			}
			else if (sc.CurrentEquals("YScale"))
			{
				sc.MustGetFloat();
				record.ScaleY = sc.Float;
				if (record.ScaleY == 0)
					sc.ScriptError("Texture %s is defined with null y-scale\n", record.Name.GetText());
			}
			else if (sc.CurrentEquals("WorldPanning"))
				record.WorldPanning = true;
			else if (sc.CurrentEquals("NullTexture"))
				usetype = ETextureUse::Null;
			else if (sc.CurrentEquals("NoDecals"))
				record.NoDecals = true;
			else if (sc.CurrentEquals("NoTrim"))
				record.NoTrim = true;
			else if (sc.CurrentEquals("Patch") || sc.CurrentEquals("Sprite") || sc.CurrentEquals("Graphic"))
			{
				const ETextureUse parttype = sc.CurrentEquals("Patch")    ? ETextureUse::Patch
				                             : sc.CurrentEquals("Sprite") ? ETextureUse::Sprite
				                                                          : ETextureUse::Graphic;
				FTexturePart part;
				FPartReference ref;
				ParsePatch(sc, record, part, ref);
				if (!ref.Name.IsEmpty())
				{
					ref.UseType = parttype;
					// Optional silences only the message about an unknown patch; an invalid or
					// self-referencing one is still reported.
					ref.Silent = optional;
					ref.HasLine = true;
					ref.Position = FSourceLocation(sc);
					// Parts and References run in parallel: the same index describes the same
					// patch in both, so entries are added and deleted in pairs.
					record.Parts.Push(part);
					record.References.Push(ref);
				}
			}
			else if (sc.CurrentEquals("Offset"))
			{
				sc.MustGetNumber();
				record.LeftOffset[0] = sc.Number;
				sc.MustGetStringName(",");
				sc.MustGetNumber();
				record.TopOffset[0] = sc.Number;
				if (!offset2set)
				{
					record.LeftOffset[1] = record.LeftOffset[0];
					record.TopOffset[1] = record.TopOffset[0];
				}
			}
			else if (sc.CurrentEquals("Offset2"))
			{
				sc.MustGetNumber();
				record.LeftOffset[1] = sc.Number;
				sc.MustGetStringName(",");
				sc.MustGetNumber();
				record.TopOffset[1] = sc.Number;
				offset2set = true;
			}
			else
			{
				sc.ScriptError("Unknown texture property '%s'", sc.TokenText);
			}
		}
	}
	if (const FString why = UnusableSize(record.Name, lump, record.Width, record.Height); !why.IsEmpty())
	{
		Printf("%s", why.GetText());
		record.Width = record.Height = 1;
		usetype = ETextureUse::Null;
	}
	CreateDefinedTexture(record, usetype);
	sc.SetCMode(false);
}

// ---- resolving and building ----

void FMultipatchTextureBuilder::Report(const FPartReference &ref, const FString &text)
{
	// Recipes from a binary directory have no source line to point at.
	if (ref.HasLine)
		ref.Position.Report(0, "%s", text.GetText());
	else
		Printf("\x1cK%s", text.GetText());
}

// Turns part names into textures. Afterwards each remaining reference has a texture and Parts
// still matches References in length; ResolveAndBuildAll relies on both, as it uses the texture
// without a null test.
void FMultipatchTextureBuilder::ResolveParts(FTextureBuildRecord &record)
{
	// The step is taken in the body, because after a deletion the same index already holds the
	// next part.
	for (unsigned i = 0; i < record.References.Size();)
	{
		FPartReference &ref = record.References[i];
		int id = TexMan.CheckForTexture(ref.Name.GetText(), ref.UseType, TEXMAN_TryAnyType);
		// The recipe's own texture is already registered, so a texture DOOR made from a patch DOOR
		// can find itself. The list is then searched from its end for another entry with a
		// finished picture; composed pictures are passed over.
		if (id >= 0 && TexMan.GetGameTexture(id) == record.Texture)
		{
			TDynArray<int> list;
			TexMan.ListTextures(ref.Name.GetText(), list, true);
			int older = -1;
			for (unsigned k = list.Size(); k-- > 0;)
			{
				FGameTexture *tex = TexMan.GetGameTexture(list[k]);
				if (tex == nullptr || tex == record.Texture || tex->Base == nullptr) continue;
				FImageSource *image = tex->GetImageSource();
				if (image == nullptr || dynamic_cast<FMultiPatchTexture *>(image) != nullptr) continue;
				older = list[k];
				break;
			}
			// The reference keeps its null texture, and the second pass below removes it.
			if (older < 0)
			{
				FString text;
				text.Format("Texture '%s' references itself as patch\n", ref.Name.GetText());
				Report(ref, text);
				i++;
				continue;
			}
			DebugPrintf(2, "Resolved self-referencing texture by picking an older entry for %s\n",
			            ref.Name.GetText());
			id = older;
		}
		// Covers a name that was not found (negative) and one that leads to the null texture (0).
		if (id < 1)
		{
			if (!ref.Silent)
			{
				FString text;
				text.Format("Unknown patch '%s' in texture '%s'\n", ref.Name.GetText(),
				            record.Name.GetText());
				Report(ref, text);
			}
			i++;
			continue;
		}
		FGameTexture *tex = TexMan.GetGameTexture(id);
		// A missing Base is accepted, since it belongs to a recipe that has not been built yet.
		if (tex == nullptr || tex->UseType == ETextureUse::Null ||
		    (tex->Base != nullptr && dynamic_cast<FImageTexture *>(tex->Base) == nullptr))
		{
			FString text;
			text.Format("Invalid patch '%s' in texture '%s'\n", ref.Name.GetText(), record.Name.GetText());
			Report(ref, text);
			record.References.Delete(i);
			record.Parts.Delete(i);
			continue;
		}
		ref.Texture = tex;
		// The patch's own offsets move it: at x = 10 with a left offset of 4 it lands at 6. This
		// also works for an unbuilt recipe, whose offsets were set on registration.
		if (ref.UseOffsets)
		{
			record.Parts[i].OriginX = int16_t(record.Parts[i].OriginX - tex->LeftOffset[0]);
			record.Parts[i].OriginY = int16_t(record.Parts[i].OriginY - tex->TopOffset[0]);
		}
		i++;
	}
	// Walking backwards, a deletion shifts only entries that have already been visited.
	for (unsigned i = record.References.Size(); i-- > 0;)
	{
		if (record.References[i].Texture == nullptr)
		{
			record.References.Delete(i);
			record.Parts.Delete(i);
		}
	}
}

// Gives the recipe's texture its picture. Each part's Image must be set by now, which the counting
// in ResolveAndBuildAll ensures. The fixup hook runs first, so that anything it changes in the
// record counts in the tests below.
void FMultipatchTextureBuilder::BuildTexture(FTextureBuildRecord &record)
{
	if (Fixup != nullptr) Fixup(record);
	FGameTexture *tex = record.Texture;
	if (record.Parts.Size() == 1 && record.Parts[0].OriginX == 0 && record.Parts[0].OriginY == 0 &&
	    record.Parts[0].Rotate == 0 && !record.Complex)
	{
		FTexture *base = record.Parts[0].Image;
		// A single untouched part of exactly the recipe's size needs no composing: the texture
		// shares the patch's Base. A 64 x 128 patch in a 64 x 128 recipe is shared; a 64 x 64 one
		// in the same recipe is composed.
		if (record.Width == base->Width && record.Height == base->Height)
		{
			// The new reference is taken before the old one is released, so the picture survives
			// even if both are the same object.
			base->AddRef();
			if (tex->Base != nullptr) tex->Base->Release();
			tex->Base = base;
			tex->UpdateUpscaleFlag();
			return;
		}
	}
	FMultiPatchTexture *image = NewImageSource<FMultiPatchTexture>(record.Width, record.Height, record.Parts,
	                                                               record.Complex, record.Textual);
	FImageTexture *base = new FImageTexture(image);
	base->Lump = record.DefinitionLump;
	base->AddRef();
	if (tex->Base != nullptr) tex->Base->Release();
	tex->Base = base;
	tex->UpdateUpscaleFlag();
}

void FMultipatchTextureBuilder::ResolveAndBuildAll()
{
	// All names are resolved before anything is built, so the order of the recipes does not affect
	// what a name finds.
	for (FTextureBuildRecord &record : BuildRecords)
		ResolveParts(record);

	// A part is ready once its texture has pixels; a part waiting for another recipe is counted
	// against that recipe, so every recipe is built exactly when its last part gets ready.
	// This settles chains of any length in one walk, in the order repeated passes would.
	const unsigned count = BuildRecords.Size();
	TMap<FGameTexture *, int> recordOf;
	for (unsigned r = 0; r < count; r++)
		recordOf[BuildRecords[r].Texture] = int(r);
	// waiting[r] counts the parts of recipe r that still lack a picture. dependents[r] lists the
	// recipes waiting for r, one entry per waiting part, so a recipe using r twice appears twice.
	TDynArray<int> waiting;
	TDynArray<TDynArray<int>> dependents;
	waiting.Resize(count);
	dependents.Resize(count);
	TDynArray<int> ready;
	for (unsigned r = 0; r < count; r++)
	{
		FTextureBuildRecord &record = BuildRecords[r];
		waiting[r] = 0;
		for (unsigned p = 0; p < record.Parts.Size(); p++)
		{
			FGameTexture *tex = record.References[p].Texture;
			if (tex->Base != nullptr && tex->GetImageSource() != nullptr)
				record.Parts[p].Image = tex->Base;
			else
			{
				waiting[r]++;
				// A texture that lacks a picture and belongs to no recipe is counted but never
				// settled, so the recipe using it ends up among the unresolved ones.
				if (const int *other = recordOf.CheckKey(tex)) dependents[*other].Push(int(r));
			}
		}
		if (waiting[r] == 0) ready.Push(int(r));
	}
	TDynArray<bool> built;
	built.Resize(count);
	for (unsigned r = 0; r < count; r++)
		built[r] = false;
	// The list grows while it is walked. If C uses B and B uses A, only A is ready at first;
	// building A appends B, and building B appends C. Recipes that need each other in a circle
	// never reach the list.
	for (unsigned k = 0; k < ready.Size(); k++)
	{
		const int r = ready[k];
		BuildTexture(BuildRecords[r]);
		built[r] = true;
		FGameTexture *done = BuildRecords[r].Texture;
		for (int d : dependents[r])
		{
			FTextureBuildRecord &dep = BuildRecords[d];
			for (unsigned p = 0; p < dep.Parts.Size(); p++)
			{
				// Fills one part per entry and then stops. A recipe using the finished texture
				// twice has two entries, so its count drops by two over two rounds, and it is
				// appended only once.
				if (dep.References[p].Texture == done && dep.Parts[p].Image == nullptr)
				{
					dep.Parts[p].Image = done->Base;
					if (--waiting[d] == 0) ready.Push(d);
					break;
				}
			}
		}
	}
	int unresolved = 0;
	for (unsigned r = 0; r < count; r++)
		if (!built[r]) unresolved++;
	if (unresolved > 0)
	{
		Printf("%d Unresolved textures remain\n", unresolved);
		FTexture *nullBase = TexMan.GetGameTexture(0) != nullptr ? TexMan.GetGameTexture(0)->Base : nullptr;
		for (unsigned r = 0; r < count; r++)
		{
			if (built[r]) continue;
			FGameTexture *tex = BuildRecords[r].Texture;
			// The name is printed here because it is emptied further down.
			Printf("%s\n", tex->Name.GetText());
			tex->UseType = ETextureUse::Null;
			// Without a picture on the null texture, the unresolved one keeps its Base as it is
			// and only becomes a null type.
			if (nullBase != nullptr)
			{
				nullBase->AddRef();
				if (tex->Base != nullptr) tex->Base->Release();
				tex->Base = nullBase;
			}
			tex->Name = "";
		}
	}
	// The finished textures no longer need their recipes. With the list empty, PendingRecords
	// returns 0 and a later call handles only recipes added after this one.
	BuildRecords.Clear();
}
