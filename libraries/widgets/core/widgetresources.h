// The toolkit's data files (fonts, pictures, menu definitions) come from its host: the engine
// installs a provider over its base archive before the first window and removes it at the end.
// The provider raises its own errors for a missing file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SingleFontData
{
	std::vector<uint8_t> fontdata;
	std::string language;
};

class WidgetResourceProvider
{
public:
	// The whole entry.
	virtual std::vector<uint8_t> LoadWidgetData(const std::string &name) = 0;
	// The font files of a family, in fallback order.
	virtual std::vector<SingleFontData> LoadWidgetFontData(const std::string &name) = 0;

protected:
	~WidgetResourceProvider() = default;
};

// Null removes the provider; loads then fail with "InitWidgetResources has not been called".
void SetWidgetResourceProvider(WidgetResourceProvider *provider);
std::vector<uint8_t> LoadWidgetData(const std::string &name);
std::vector<SingleFontData> LoadWidgetFontData(const std::string &name);
