// ResourceBuilder: adds swatches, stroke styles, font families and languages to the
// workspace of a document (or of the session) directly, outside any command, for building
// test documents; TranslationPlugIn: a plug-in with nothing but a string table, which a test
// loads to give string keys (built-in stroke styles, languages) their translations;
// FontCallRecorder: counts the calls of the font manager's and families' operations.
//
// Each builder method appends to the end of its workspace list and returns the new object,
// or kInvalidUID when something given does not fit (a base that is no swatch, an unknown
// catalogue family, a type class that is no stroke style class).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core/ids.h"
#include "host/core/plugin.h"
#include "host/core/uid.h"
#include "host/resources/font_catalogue.h"
#include "host/resources/fonts.h"
#include "host/resources/swatch_list.h"

class IDataBase;

class ResourceBuilder {
public:
    explicit ResourceBuilder(IDataBase* db) : db_(db) {}

    // A swatch of any kind but tint; an empty name becomes the values' name.
    UID AddSwatch(const char* name, SwatchKind kind, PMColorSpace space, const std::vector<double>& components);
    UID AddProcessSwatch(const char* name, PMColorSpace space, const std::vector<double>& components) {
        return AddSwatch(name, kProcessSwatch, space, components);
    }
    UID AddSpotSwatch(const char* name, PMColorSpace space, const std::vector<double>& components) {
        return AddSwatch(name, kSpotSwatch, space, components);
    }
    // A tint of a swatch (its colour is the base's), named "BASE NN%" unless a name is given.
    UID AddTint(UID base, double tint, const char* name = nullptr);

    // A custom stroke style of a type class (kDashedStrokeStyleBoss ...) with a plain name.
    UID AddStrokeStyle(ClassID typeClass, const char* name, const std::vector<double>& pattern);

    // A copy of the catalogue's family of that name in the font list; any family record.
    UID AddFontFamily(const char* catalogueName);
    UID AddFontFamily(const FontFamilyRecord& family);

    // A language (its name a string key) with its four quote characters.
    UID AddLanguage(const char* name, const char16_t (&quotes)[4]);

private:
    IDataBase* db_;
};

// A plug-in that only hands over a string table (key, text).
class TranslationPlugIn final : public IPlugIn {
public:
    TranslationPlugIn(PluginID id, std::vector<StringTableEntry> strings);
    bool Load() override { return true; }
    bool Unload() override { return true; }
    const PluginResources& GetResources() const override { return resources_; }
    bool RegisterImplementations(ObjectModel&) override { return true; }
    void SetPluginID(PluginID) override {}
    PluginID GetPluginID() const override { return resources_.id; }

private:
    PluginResources resources_;
};

// The calls made since it was made (or cleared), in total and by operation number.
class FontCallRecorder {
public:
    FontCallRecorder() { Clear(); }
    void Clear() { start_ = GetFontCallCounts(); }

    uint64_t ManagerCalls() const;
    uint64_t FamilyCalls() const;
    uint64_t ManagerCalls(int op) const;
    uint64_t FamilyCalls(int op) const;
    uint64_t Calls() const { return ManagerCalls() + FamilyCalls(); }

private:
    FontCallCounts start_;
};
