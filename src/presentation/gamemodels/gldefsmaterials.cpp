// The material blocks of the render definitions and the texture shaders (`hardwareshader`
// without `postprocess`): extra layers, lighting values and a mod's own material code for one
// texture. Textures with equal shader code, material type and defines share one entry of the
// render device's texture shader list; a texture draws with entry i as material shader 15 + i.
#include <vector>

#include "presentation/gamemodels/gldefs.h"
#include "framework/platform/renderstats.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/printf.h"

namespace
{
	// The first index of the texture shaders among the material shaders: below it lie the
	// renderer's own.
	constexpr int FirstTextureShader = 15;

	// What the device's list does not hold of an entry, at the same index: whether the block
	// that made it asked for no alpha test, and whether it is a brightmap variant.
	struct FTextureShaderExtra
	{
		bool DisableAlphaTest = false;
		bool Brightmap = false;
	};
	std::vector<FTextureShaderExtra> TextureShaderExtras;

	// The entry of equal code, type and defines, appended when there is none; its index.
	unsigned FindOrAddTextureShader(const FString &shader, int type, const FString &defines,
	                                const FTextureShaderExtra &extra)
	{
		TextureShaderExtras.resize(usershaders.Size());
		for (unsigned i = 0; i < usershaders.Size(); i++)
			if (usershaders[i].shader.CompareNoCase(shader.GetText()) == 0 &&
			    usershaders[i].shaderType == type && usershaders[i].defines.Compare(defines.GetText()) == 0)
				return i;
		UserShaderDesc desc;
		desc.shader = shader;
		desc.shaderType = type;
		desc.defines = defines;
		usershaders.Push(desc);
		TextureShaderExtras.push_back(extra);
		return usershaders.Size() - 1;
	}

	// The material type of a shader by the layers present and the texture unit its first custom
	// texture takes.
	struct FMaterialKind
	{
		int Type;
		int FirstUnit;
	};
	FMaterialKind KindOf(bool normal, bool specular, bool metallic, bool roughness, bool occlusion)
	{
		if (normal && specular) return {3, 7};
		if (normal && metallic && roughness && occlusion) return {4, 9};
		return {0, 5};
	}
	int FirstUnitOf(int type)
	{
		return type == 3 ? 7 : type == 4 ? 9 : 5;
	}

	// The define lines of the custom textures, in the order the block gave them.
	void AppendTextureDefines(FString &defines, const TDynArray<FString> &names, const int slots[15],
	                          int firstUnit)
	{
		for (unsigned i = 0; i < names.Size(); i++)
			defines.AppendFormat("#define %s texture%d\n", names[i].GetText(), firstUnit + slots[i]);
	}

	// The shader part common to materials and texture shaders once the block is read: false
	// when the texture is warped and nothing more may be applied.
	bool ApplyShader(FGameTexture *texture, const FString &shader, int type, const FString &defines,
	                 float speed, const FTextureShaderExtra &extra)
	{
		if (texture->WarpEffect != 0)
		{
			Printf("Cannot combine warping with hardware shader on texture '%s'\n", texture->Name.GetText());
			return false;
		}
		texture->ShaderSpeed = speed;
		const unsigned index = FindOrAddTextureShader(shader, type, defines, extra);
		texture->ShaderIndex = FirstTextureShader + int(index);
		if (TextureShaderExtras[index].DisableAlphaTest && texture->Base != nullptr)
			texture->Base->DisableAlphaTest = true;
		return true;
	}
} // namespace

void ClearTextureShaders()
{
	usershaders.Clear();
	TextureShaderExtras.clear();
}

void GLDefsReader::ReadDefine(FString &defines)
{
	sc.MustGetString();
	const FString name = sc.TokenText;
	FString value;
	if (sc.CheckString("="))
	{
		sc.MustGetString();
		value = sc.TokenText;
	}
	defines.AppendFormat("#define %s %s\n", name.GetText(), value.GetText());
}

void GLDefsReader::ReadCustomTexture(FGameTexture *texture, MaterialLayerSet &set,
                                     TDynArray<FString> &defineNames, int slots[15], bool filterBlock)
{
	const char *textureName = texture != nullptr ? texture->Name.GetText() : "(null)";
	sc.MustGetString();
	const FString defineName = sc.TokenText;
	for (const FString &name : defineNames)
		if (name.Compare(defineName.GetText()) == 0)
			sc.ScriptError("Trying to redefine custom hardware shader texture '%s' in texture '%s'\n",
			               defineName.GetText(), textureName);
	sc.MustGetString();
	int slot = 0;
	while (slot < 15 && set.CustomShaderTextures[slot] != nullptr)
		slot++;
	if (slot == 15) sc.ScriptError("Error: out of texture units in texture '%s'", textureName);
	FGameTexture *custom = FindDefinitionTexture(sc.TokenText, ETextureUse::Any, false);
	if (custom == nullptr)
		sc.ScriptError("Custom hardware shader texture '%s' not found in texture '%s'\n", sc.TokenText,
		               textureName);
	// A script error stops the lump; a slot is taken only by a texture that exists.
	if (slot < 15 && custom != nullptr)
	{
		set.CustomShaderTextures[slot] = custom;
		set.CustomShaderFilters[slot] = -1;
		defineNames.Push(defineName);
		slots[defineNames.Size() - 1] = slot;
	}
	if (!filterBlock || !sc.CheckString("{")) return;
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (!sc.CurrentEquals("filter")) continue;
		sc.MustGetString();
		int mode;
		if (sc.CurrentEquals("nearest"))
			mode = 0;
		else if (sc.CurrentEquals("linear"))
			mode = 1;
		else if (sc.CurrentEquals("default"))
			mode = -1;
		else
		{
			sc.ScriptError("Error: unexpected '%s' when reading filter property in texture '%s'\n",
			               sc.TokenText, textureName);
			continue;
		}
		if (slot < 15 && custom != nullptr) set.CustomShaderFilters[slot] = int8_t(mode);
	}
}

void GLDefsReader::ReadMaterial()
{
	const ETextureUse use = ReadUseType();
	sc.MustGetString();
	FGameTexture *texture = FindDefinitionTexture(sc.TokenText, use, true);
	if (texture != nullptr)
		texture->AddAutoMaterials();
	else
		sc.ScriptMessage("Material definition refers nonexistent texture '%s'\n", sc.TokenText);
	const char *textureName = texture != nullptr ? texture->Name.GetText() : "(null)";
	sc.MustGetStringName("{");

	MaterialLayerSet set;
	bool disableFullbright = false, thisWad = false, iwad = false, noMipmap = false;
	FTextureShaderExtra extra;
	FString shader, defines;
	float speed = 1.0f;
	TDynArray<FString> defineNames;
	int slots[15] = {};
	// The layers by keyword, with the labels of their messages, and whether each was named.
	static const char *const layerWords[] = {"brightmap", "normal", "specular", "metallic",
	                                         "roughness", "ao",     nullptr};
	static const char *const layerLabels[] = {"Brightmap",         "Normalmap",
	                                          "Specular texture",  "Metallic texture",
	                                          "Roughness texture", "Ambient occlusion texture"};
	FGameTexture **layers[] = {&set.Brightmap, &set.Normal,    &set.Specular,
	                           &set.Metallic,  &set.Roughness, &set.AmbientOcclusion};
	bool named[6] = {};
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("disablefullbright"))
			disableFullbright = true;
		else if (sc.CurrentEquals("thiswad"))
			thisWad = true;
		else if (sc.CurrentEquals("iwad"))
			iwad = true;
		else if (sc.CurrentEquals("nomipmap"))
			noMipmap = true;
		else if (sc.CurrentEquals("glossiness"))
		{
			sc.MustGetFloat();
			set.Glossiness = float(sc.Float);
		}
		else if (sc.CurrentEquals("specularlevel"))
		{
			sc.MustGetFloat();
			set.SpecularLevel = float(sc.Float);
		}
		else if (sc.CurrentEquals("depthfadethreshold"))
		{
			sc.MustGetFloat();
			if (texture != nullptr) texture->DepthFadeThreshold = float(sc.Float);
		}
		else if (sc.CurrentEquals("speed"))
		{
			sc.MustGetFloat();
			speed = float(sc.Float);
		}
		else if (sc.CurrentEquals("shader"))
		{
			sc.MustGetString();
			shader = sc.TokenText;
		}
		else if (sc.CurrentEquals("disablealphatest"))
		{
			if (texture != nullptr && texture->Base != nullptr) texture->Base->DisableAlphaTest = true;
			if (!shader.IsEmpty()) extra.DisableAlphaTest = true;
		}
		else if (sc.CurrentEquals("texture"))
		{
			ReadCustomTexture(texture, set, defineNames, slots, true);
		}
		else if (sc.CurrentEquals("define"))
		{
			ReadDefine(defines);
		}
		else if (const int layer = sc.FindInTable(layerWords); layer >= 0)
		{
			const FString keyword = sc.TokenText;
			sc.MustGetString();
			if (named[layer])
				Printf("Multiple %s definitions in texture %s\n", keyword.GetText(), textureName);
			named[layer] = true;
			*layers[layer] = FindDefinitionTexture(sc.TokenText, ETextureUse::Any, false);
			if (*layers[layer] == nullptr)
				Printf("%s '%s' not found in texture '%s'\n", layerLabels[layer], sc.TokenText, textureName);
		}
	}
	if (texture == nullptr || !FromWantedFile(texture, iwad, thisWad)) return;
	texture->Flags = noMipmap ? texture->Flags | GTexf_NoMipmaps : texture->Flags & ~GTexf_NoMipmaps;
	if (disableFullbright) texture->Flags |= GTexf_NoFullbrightFrames;
	if (!shader.IsEmpty())
	{
		const FMaterialLayers *have = texture->Layers;
		auto present = [&](int layer, FTexture *FMaterialLayers::*slot)
		{ return *layers[layer] != nullptr || (have != nullptr && have->*slot != nullptr); };
		const FMaterialKind kind =
		    KindOf(present(1, &FMaterialLayers::Normal), present(2, &FMaterialLayers::Specular),
		           present(3, &FMaterialLayers::Metallic), present(4, &FMaterialLayers::Roughness),
		           present(5, &FMaterialLayers::AmbientOcclusion));
		AppendTextureDefines(defines, defineNames, slots, kind.FirstUnit);
		set.FirstCustomUnit = int8_t(kind.FirstUnit);
		if (!ApplyShader(texture, shader, kind.Type, defines, speed, extra)) return;
	}
	texture->ApplyMaterialLayers(set);
}

void GLDefsReader::ReadTextureShader()
{
	const ETextureUse use = ReadUseType();
	sc.MustGetString();
	FGameTexture *texture = FindDefinitionTexture(sc.TokenText, use, false);
	if (texture != nullptr) texture->AddAutoMaterials();
	sc.MustGetStringName("{");

	MaterialLayerSet set;
	bool noMipmap = false;
	FTextureShaderExtra extra;
	FString shader, defines;
	float speed = 1.0f;
	int type = 0;
	TDynArray<FString> defineNames;
	int slots[15] = {};
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("shader"))
		{
			sc.MustGetString();
			shader = sc.TokenText;
		}
		else if (sc.CurrentEquals("speed"))
		{
			sc.MustGetFloat();
			speed = float(sc.Float);
		}
		else if (sc.CurrentEquals("nomipmap"))
			noMipmap = true;
		else if (sc.CurrentEquals("disablealphatest"))
			extra.DisableAlphaTest = true;
		else if (sc.CurrentEquals("define"))
		{
			ReadDefine(defines);
		}
		else if (sc.CurrentEquals("texture"))
		{
			ReadCustomTexture(texture, set, defineNames, slots, false);
		}
		else if (sc.CurrentEquals("material"))
		{
			sc.MustGetString();
			static const char *const types[] = {"normal", "brightmap",    "specular", "specularbrightmap",
			                                    "pbr",    "pbrbrightmap", nullptr};
			static const int typeOf[] = {0, 0, 3, 3, 4, 4};
			const int found = sc.FindInTable(types);
			if (found < 0)
			{
				sc.ScriptError("Unknown material type '%s' specified\n", sc.TokenText);
				continue;
			}
			type = typeOf[found];
			extra.Brightmap = (found & 1) != 0;
		}
	}
	if (texture == nullptr) return;
	texture->Flags = noMipmap ? texture->Flags | GTexf_NoMipmaps : texture->Flags & ~GTexf_NoMipmaps;
	AppendTextureDefines(defines, defineNames, slots, FirstUnitOf(type));
	set.FirstCustomUnit = int8_t(FirstUnitOf(type));
	if (!shader.IsEmpty() && !ApplyShader(texture, shader, type, defines, speed, extra)) return;
	texture->ApplyMaterialLayers(set);
}
