#include "ChainResultText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr size_t FieldsPerObservable = 15;

void AddDouble(std::string& text, double value)
{
    char field[64];
    std::snprintf(field, sizeof field, "%a", value);
    text += field;
}

void AddCount(std::string& text, unsigned long long value)
{
    text += std::to_string(value);
}

// Reads one blank-ended (or text-ended) field at position; false if it is
// empty or does not read whole.
bool NextField(const std::string& text, size_t& position, std::string& field)
{
    if (position > text.size())
        return false;
    const size_t end = text.find(' ', position);
    field = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
    position = end == std::string::npos ? text.size() + 1 : end + 1;
    return !field.empty();
}

bool ReadDouble(const std::string& field, double& value)
{
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    return end == field.c_str() + field.size() && field.find_first_of(" \t\n") == std::string::npos;
}

bool ReadCount(const std::string& field, unsigned long long& value)
{
    if (field.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(field.c_str(), &end, 10);
    return errno == 0 && end == field.c_str() + field.size();
}
}  // namespace

std::string ChainResultText(const ChainResult& result)
{
    std::string text;
    for (const ObservableEstimate& e : result.observables) {
        if (!text.empty())
            text += ' ';
        AddDouble(text, e.mean);
        text += ' ';
        AddDouble(text, e.error);
        text += ' ';
        AddDouble(text, e.tau);
        text += ' ';
        AddDouble(text, e.tauError);
        text += ' ';
        AddCount(text, e.count);
        text += ' ';
        AddCount(text, e.chains);
        text += ' ';
        AddCount(text, e.windowFound ? 1 : 0);
        text += ' ';
        AddDouble(text, e.lengthTau);
        text += ' ';
        AddDouble(text, e.lengthNeededInTau);
        text += ' ';
        AddDouble(text, e.lengthTauError);
        text += ' ';
        AddDouble(text, e.driftChiSquare);
        text += ' ';
        AddCount(text, e.driftDegrees);
        text += ' ';
        AddDouble(text, e.slowestTau);
        text += ' ';
        AddDouble(text, e.slowestTauError);
        text += ' ';
        AddCount(text, e.slowestWindowFound ? 1 : 0);
    }
    text += ' ';
    AddCount(text, result.discarded);
    return text;
}

bool ReadChainResultText(const std::string& text, ChainResult& result)
{
    ChainResult read;
    size_t position = 0;
    std::string f[FieldsPerObservable];
    for (ObservableEstimate& e : read.observables) {
        for (std::string& field : f)
            if (!NextField(text, position, field))
                return false;
        unsigned long long count = 0, chains = 0, windowFound = 0, driftDegrees = 0, slowestFound = 0;
        if (!ReadDouble(f[0], e.mean) || !ReadDouble(f[1], e.error) || !ReadDouble(f[2], e.tau) ||
            !ReadDouble(f[3], e.tauError) || !ReadCount(f[4], count) || !ReadCount(f[5], chains) ||
            !ReadCount(f[6], windowFound) || windowFound > 1 || !ReadDouble(f[7], e.lengthTau) ||
            !ReadDouble(f[8], e.lengthNeededInTau) || !ReadDouble(f[9], e.lengthTauError) ||
            !ReadDouble(f[10], e.driftChiSquare) || !ReadCount(f[11], driftDegrees) ||
            !ReadDouble(f[12], e.slowestTau) || !ReadDouble(f[13], e.slowestTauError) ||
            !ReadCount(f[14], slowestFound) || slowestFound > 1)
            return false;
        e.slowestWindowFound = slowestFound == 1;
        e.driftDegrees = static_cast<size_t>(driftDegrees);
        e.count = static_cast<size_t>(count);
        e.chains = static_cast<size_t>(chains);
        e.windowFound = windowFound == 1;
    }
    std::string field;
    unsigned long long discarded = 0;
    if (!NextField(text, position, field) || !ReadCount(field, discarded))
        return false;
    read.discarded = static_cast<size_t>(discarded);
    if (position <= text.size())   // something after the last field
        return false;
    result = read;
    return true;
}
