/*
 * Turns the text of the lattice side, field and update rule options into values, and words their
 * help. Each reader works on a local or a comparison first and assigns value only once the text
 * has passed, so a refused option leaves the caller's setting alone.
 */
#include "ModelSettings.h"

#include "RunSettings.h"
#include "ShownText.h"

#include <cmath>
#include <cstdlib>


std::string SizeHelp()
{
    return "the lattice's side L, L x L spins, " + std::to_string(MinLatticeSide) + " ... " +
           std::to_string(MaxLatticeSide) + " (default " + std::to_string(DefaultLatticeSide) + ")";
}

std::string FieldHelp()
{
    return "the magnetic field H in units of J, any finite number (default " + ShortestDecimal(DefaultField) + ")";
}

std::string UpdateHelp()
{
    return std::string(UpdateRuleName(UpdateRule::HeatBath)) +
           ": single-spin heat-bath moves at random sites (the default); " + UpdateRuleName(UpdateRule::Wolff) +
           ": single-cluster flips; " + UpdateRuleName(UpdateRule::SwendsenWang) +
           ": every cluster flipped with probability 1/2; the cluster rules only at zero field";
}

bool ReadLatticeSide(const std::string& option, const std::string& text, int& value, std::string& error)
{
    long side = 0;
    if (!ReadWholeNumber(option, text, MinLatticeSide, MaxLatticeSide, side, error))
        return false;
    // The range check has already passed, so the narrowing from long loses nothing.
    value = static_cast<int>(side);
    return true;
}

bool ReadField(const std::string& option, const std::string& text, double& value, std::string& error)
{
    // strtod by itself would also take leading blanks, hexadecimal, nan and inf; limiting the
    // characters first keeps them out.
    const bool decimal = !text.empty() && text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    char* end = nullptr;
    const double read = decimal ? std::strtod(text.c_str(), &end) : 0.0;
    // The end pointer catches text of allowed characters that is no single number: "1-2" stops
    // after the 1. An overflow such as "1e999" reads as infinity and fails the last test.
    if (!decimal || end != text.c_str() + text.size() || !std::isfinite(read)) {
        error = "option " + Shown(option) + " wants a finite number, not " + Shown(text);
        return false;
    }
    value = read + 0.0;   // -0 as 0, so that no table shows "-0"
    return true;
}

bool ReadUpdateRule(const std::string& option, const std::string& text, UpdateRule& value, std::string& error)
{
    // Matching against UpdateRuleName keeps the accepted words the same as the names shown in the
    // help; case counts.
    for (const UpdateRule rule : UpdateRules)
        if (text == UpdateRuleName(rule)) {
            value = rule;
            return true;
        }
    error = "option " + Shown(option) + " wants heat-bath, wolff or swendsen-wang, not " + Shown(text);
    return false;
}

bool IsClusterRule(UpdateRule rule)
{
    return rule != UpdateRule::HeatBath;
}
