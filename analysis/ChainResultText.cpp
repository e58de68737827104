/*
 * Writes a chain's analysis as one line of blank-separated fields and reads such a line back.
 * Writer and reader both walk result.observables and EstimateFields in the same nested order, so a
 * field added to that table reaches both, while the two counts and the grid points after them are
 * listed by hand in each and have to be kept in step. The reader moves a single position through
 * the text with NextField, checks each field by its kind, and fills a local ChainResult that is
 * copied out only once the whole line has been accepted.
 */
#include "ChainResultText.h"

#include "EstimateFields.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr const char* GridMark = "grid";
// Checked before the vector of points is resized, so that a damaged count cannot ask for a huge
// allocation.
constexpr unsigned long long MostGridPoints = 100000;   // far beyond any grid a run is allowed

void AddDouble(std::string& text, double value)
{
    // Ample for "%a": a sign, the hexadecimal digits of a 53-bit mantissa and a binary exponent
    // take fewer than 30 characters.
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
    // A position past the end means that the last field has been taken.
    if (position > text.size())
        return false;
    const size_t end = text.find(' ', position);
    field = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
    // One past the end marks the text as used up, which a blank at the very end does not: in "1 0"
    // the field "0" leaves position 4, while in "1 0 " it leaves 4 with size 4, so one more,
    // empty, field is still to come and is refused.
    position = end == std::string::npos ? text.size() + 1 : end + 1;
    return !field.empty();
}

bool ReadDouble(const std::string& field, double& value)
{
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    // strtod skips leading white space, which a field may not hold, hence the search besides the
    // end test. An empty field would pass both, but NextField has refused it before. value is
    // overwritten even on failure, so callers pass a field of a result they then drop.
    return end == field.c_str() + field.size() && field.find_first_of(" \t\n") == std::string::npos;
}

}  // namespace

bool ReadCountText(const std::string& text, unsigned long long minimum, unsigned long long maximum,
                   unsigned long long& value)
{
    // strtoull would take a sign, leading blanks and leading zeros, so the form is settled first:
    // "0" and "10" pass, "007", "+7" and "" do not.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || (text.size() > 1 && text[0] == '0'))
        return false;
    // strtoull returns ULLONG_MAX on overflow, which a maximum of ULLONG_MAX would let through;
    // only errno tells the two apart, and it has to be cleared first as success leaves it alone.
    errno = 0;
    char* end = nullptr;
    const unsigned long long read = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || read < minimum || read > maximum)
        return false;
    value = read;
    return true;
}

std::string ChainResultText(const ChainResult& result)
{
    std::string text;
    for (const ObservableEstimate& e : result.observables)
        for (const EstimateField& f : EstimateFields) {
            if (!text.empty())
                text += ' ';
            switch (f.kind) {
            case FieldKind::Real: AddDouble(text, e.*f.real); break;
            case FieldKind::Count: AddCount(text, e.*f.count); break;
            case FieldKind::Flag: AddCount(text, e.*f.flag ? 1 : 0); break;
            }
        }
    text += ' ';
    AddCount(text, result.discarded);
    text += ' ';
    AddCount(text, result.clustersPerSweep);
    // An empty grid writes no mark at all, which is why the reader accepts no grid count below 1.
    if (result.reweighted.empty())
        return text;
    text += ' ';
    text += GridMark;
    text += ' ';
    AddCount(text, result.reweighted.size());
    for (const ReweightedPoint& p : result.reweighted) {
        // The same order as the list of pointers in ReadChainResultText; a swap in one alone would
        // still read without complaint, with values in the wrong members.
        for (const double x : {p.temperature, p.energy.value, p.energy.error, p.specificHeat.value,
                               p.specificHeat.error, p.absMagnetisation.value, p.absMagnetisation.error,
                               p.susceptibility.value, p.susceptibility.error, p.binderCumulant.value,
                               p.binderCumulant.error, p.effectiveSamples}) {
            text += ' ';
            AddDouble(text, x);
        }
        text += ' ';
        AddCount(text, static_cast<unsigned long long>(p.blocks));
        text += ' ';
        AddCount(text, p.far ? 1 : 0);
    }
    return text;
}

bool ReadChainResultText(const std::string& text, ChainResult& result)
{
    ChainResult read;
    size_t position = 0;
    std::string field;
    unsigned long long count = 0;
    for (ObservableEstimate& e : read.observables)
        for (const EstimateField& f : EstimateFields) {
            if (!NextField(text, position, field))
                return false;
            switch (f.kind) {
            case FieldKind::Real:
                if (!ReadDouble(field, e.*f.real))
                    return false;
                break;
            case FieldKind::Count:
                if (!ReadCountText(field, 0, ULLONG_MAX, count))
                    return false;
                e.*f.count = static_cast<size_t>(count);
                break;
            case FieldKind::Flag:
                if (!ReadCountText(field, 0, 1, count))
                    return false;
                e.*f.flag = count == 1;
                break;
            }
        }
    if (!NextField(text, position, field) || !ReadCountText(field, 0, ULLONG_MAX, count))
        return false;
    read.discarded = static_cast<size_t>(count);
    if (!NextField(text, position, field) || !ReadCountText(field, 0, ULLONG_MAX, count))
        return false;
    read.clustersPerSweep = count;
    // Text is left here only if a blank followed the last count.
    if (position <= text.size()) {   // a grid, or nothing that can be read
        if (!NextField(text, position, field) || field != GridMark || !NextField(text, position, field) ||
            !ReadCountText(field, 1, MostGridPoints, count))
            return false;
        read.reweighted.resize(static_cast<size_t>(count));
        for (ReweightedPoint& p : read.reweighted) {
            for (double* x : {&p.temperature, &p.energy.value, &p.energy.error, &p.specificHeat.value,
                              &p.specificHeat.error, &p.absMagnetisation.value, &p.absMagnetisation.error,
                              &p.susceptibility.value, &p.susceptibility.error, &p.binderCumulant.value,
                              &p.binderCumulant.error, &p.effectiveSamples})
                if (!NextField(text, position, field) || !ReadDouble(field, *x))
                    return false;
            if (!NextField(text, position, field) || !ReadCountText(field, 0, INT_MAX, count))
                return false;
            p.blocks = static_cast<int>(count);
            if (!NextField(text, position, field) || !ReadCountText(field, 0, 1, count))
                return false;
            p.far = count == 1;
        }
    }
    if (position <= text.size())   // something after the last field
        return false;
    // The one place result is written, so that each earlier return leaves it as it was.
    result = read;
    return true;
}
