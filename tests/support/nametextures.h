// A texture service that knows every name: each name (upper-cased) has an id of its own, "-" is
// the null texture 0 and F_SKY1 is the sky flat. With the empty service every texture is the
// null one and nothing is sky, so the load paths that look at textures (outdoor sectors under the
// sky, the transparent doors' missing upper and lower textures) never take their other branch;
// with this one they run as they do with a game's textures.
#pragma once

#include <cctype>
#include <map>
#include <string>

#include "framework/utility/services/textureservice.h"

namespace maptest
{
	class FNameTextures : public FNullTextureService
	{
	public:
		static constexpr int Sky = 1;

		FNameTextures() { Ids["F_SKY1"] = Sky; }

		const int32_t *CountAddress() override { return &Count; }
		int CheckForTexture(const char *name, int, int) override
		{
			if (name == nullptr || name[0] == 0) return -1;
			if (name[0] == '-' && name[1] == 0) return 0;
			std::string key = name;
			for (char &c : key)
				c = char(toupper(static_cast<unsigned char>(c)));
			auto [at, added] = Ids.try_emplace(key, int(Ids.size()) + 1);
			if (added) Count = int32_t(Ids.size()) + 1;
			return at->second;
		}
		int SkyFlat() override { return Sky; }

	private:
		std::map<std::string, int> Ids;
		int32_t Count = 2;
	};

	// Installs an FNameTextures for its lifetime.
	class FNameTexturesInstalled
	{
	public:
		FNameTexturesInstalled() { TextureService.Install(&Textures); }
		~FNameTexturesInstalled() { TextureService.Install(nullptr); }
		FNameTexturesInstalled(const FNameTexturesInstalled &) = delete;
		FNameTexturesInstalled &operator=(const FNameTexturesInstalled &) = delete;

	private:
		FNameTextures Textures;
	};
} // namespace maptest
