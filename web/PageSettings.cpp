#include "PageSettings.h"

#include "LatticeUpdate.h"
#include "ModelSettings.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <cstdlib>

namespace {
using SettingReader = bool (*)(const std::string& text, PageSettingValues& values, std::string& message);
using SettingText = std::string (*)(const PageSettingValues& values);
// Puts a live setting's value from chosen into inUse and into the
// simulation, and, when runGoing, into the running run.
using LiveUse = void (*)(const PageSettingValues& chosen, PageSettingValues& inUse, bool runGoing);

struct PageSetting {
    const char* name;     // as the script and the address name it
    const char* shown;    // as the log names it
    SettingReader read;
    SettingText text;     // the value as the log shows it
    LiveUse useLive;      // null: the setting waits for the next Start
};

bool ReadPageTemperature(const std::string& text, PageSettingValues& values, std::string& message)
{
    if (ReadTemperature(TemperatureOption, text, values.temperature, message))
        return true;
    // A plain number above 0 that is too small for the simulation gets its
    // own words; everything else the general ones.
    const bool decimal = !text.empty() && text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    char* end = nullptr;
    const double read = decimal ? std::strtod(text.c_str(), &end) : 0.0;
    if (decimal && end == text.c_str() + text.size() && read > 0 && read < MinTemperature)
        message = "The temperature must be at least " + ShortestDecimal(MinTemperature) + ".";
    else
        message = "The temperature must be a number above 0, like " + ShortestDecimal(DefaultTemperature) + ".";
    return false;
}

bool ReadPageSeed(const std::string& text, PageSettingValues& values, std::string& message)
{
    if (ReadSeed(SeedOption, text, values.seed, message))
        return true;
    message = "The seed must be a whole number from " + std::to_string(SmallestRunSeed) + " to " +
              std::to_string(LargestRunSeed) + ", like " + std::to_string(RunSeed) + ".";
    return false;
}

bool ReadPageStart(const std::string& text, PageSettingValues& values, std::string& message)
{
    if (ReadStartChoice(StartOption, text, values.start, message))
        return true;
    message = "The start must be hot, cold or auto.";
    return false;
}

bool ReadPageSize(const std::string& text, PageSettingValues& values, std::string& message)
{
    if (ReadLatticeSide(SizeOption, text, values.size, message))
        return true;
    message = "The lattice side must be a whole number from " + std::to_string(MinLatticeSide) + " to " +
              std::to_string(MaxLatticeSide) + ", like " + std::to_string(DefaultLatticeSide) + ".";
    return false;
}

bool ReadPageField(const std::string& text, PageSettingValues& values, std::string& message)
{
    double field = 0.0;
    if (!ReadField(FieldOption, text, field, message)) {
        message = "The field must be a number, like 0 or -0.5.";
        return false;
    }
    if (field != 0.0 && IsClusterRule(values.update)) {
        message = "The cluster updates work only without a field: choose heat-bath first.";
        return false;
    }
    values.field = field;
    return true;
}

bool ReadPageUpdate(const std::string& text, PageSettingValues& values, std::string& message)
{
    UpdateRule rule = values.update;
    if (!ReadUpdateRule(UpdateOption, text, rule, message)) {
        message = "The update rule must be heat-bath, wolff or swendsen-wang.";
        return false;
    }
    if (IsClusterRule(rule) && values.field != 0.0) {
        message = "The cluster updates work only without a field: set the field to 0 first.";
        return false;
    }
    values.update = rule;
    return true;
}

// The acceptance table is the only thing a sweep reads of the field, as of
// the temperature: rebuilt between passes, it holds from the next sweep on.
void UseField(const PageSettingValues& chosen, PageSettingValues& inUse, bool runGoing)
{
    inUse.field = chosen.field;
    SetField(inUse.field);
    if (runGoing)
        BuildAcceptTable();
}

// The acceptance table is the only thing a sweep reads of the temperature,
// and every sweep builds its flip thresholds afresh from it: rebuilt between
// passes, it holds from the next sweep on.
void UseTemperature(const PageSettingValues& chosen, PageSettingValues& inUse, bool runGoing)
{
    inUse.temperature = chosen.temperature;
    SetTemperature(inUse.temperature);
    if (runGoing)
        BuildAcceptTable();
}

const PageSetting Settings[] = {
    {"temperature", "T", ReadPageTemperature,
     [](const PageSettingValues& values) { return ShortestDecimal(values.temperature); }, UseTemperature},
    {"seed", "seed", ReadPageSeed, [](const PageSettingValues& values) { return std::to_string(values.seed); },
     nullptr},
    {"start", "start", ReadPageStart,
     [](const PageSettingValues& values) { return std::string(StartChoiceName(values.start)); }, nullptr},
    {"size", "L", ReadPageSize, [](const PageSettingValues& values) { return std::to_string(values.size); }, nullptr},
    {"field", "H", ReadPageField, [](const PageSettingValues& values) { return ShortestDecimal(values.field); },
     UseField},
    {"update", "update", ReadPageUpdate,
     [](const PageSettingValues& values) { return std::string(UpdateRuleName(values.update)); }, nullptr},
};

PageSettingValues Chosen;
PageSettingValues InUse;

const PageSetting* FindSetting(const std::string& name)
{
    for (const PageSetting& setting : Settings)
        if (name == setting.name)
            return &setting;
    return nullptr;
}

// What the simulation reads of the values: the temperature from the next
// acceptance table on, the seed and start kind at the next Start.
void ApplyToSimulation(const PageSettingValues& values)
{
    SetLatticeSide(values.size);
    SetField(values.field);
    SetUpdateRule(values.update);
    SetTemperature(values.temperature);
    SetRunSeed(values.seed);
    SetStartKind(StartKindAt(values.start, values.temperature));
}
}  // namespace

bool ChangePageSetting(const std::string& name, const std::string& text, bool runGoing, std::string& change,
                       std::string& message)
{
    const PageSetting* setting = FindSetting(name);
    if (setting == nullptr) {
        message = "The page has no setting called " + name + ".";
        return false;
    }
    PageSettingValues read = Chosen;
    if (!setting->read(text, read, message))
        return false;
    const std::string before = setting->text(setting->useLive ? InUse : Chosen);
    const std::string after = setting->text(read);
    Chosen = read;
    if (setting->useLive)
        setting->useLive(Chosen, InUse, runGoing);
    change.clear();
    if (before != after)
        change = std::string(setting->shown) + " " + before + " -> " + after + (setting->useLive ? "" : " at the next Start");
    return true;
}

bool UsePageSettingsForStart(const PageSettingTexts& texts, std::string& message)
{
    PageSettingValues read = Chosen;
    for (const auto& [name, text] : texts) {
        const PageSetting* setting = FindSetting(name);
        if (setting == nullptr) {
            message = "The page has no setting called " + name + ".";
            return false;
        }
        if (!setting->read(text, read, message))
            return false;
    }
    Chosen = InUse = read;
    ApplyToSimulation(InUse);
    return true;
}

const PageSettingValues& PageSettingsInUse()
{
    return InUse;
}

const char* StartChoiceName(StartChoice choice)
{
    switch (choice) {
    case StartChoice::Hot: return "hot";
    case StartChoice::Cold: return "cold";
    case StartChoice::Auto: break;
    }
    return "auto";
}
