#pragma once
// The choices of model and dynamics that a batch driver may make beside the
// window's fixed 250 x 250 lattice at zero field with heat-bath updates.
// Every default is the window's.

constexpr int MinLatticeSide = 4;
constexpr int MaxLatticeSide = 1024;       // the simulation's arrays are sized for this side
constexpr int DefaultLatticeSide = 250;    // the window's lattice
constexpr double DefaultField = 0.0;       // the window's: no magnetic field

// How a sweep updates the lattice.
enum class UpdateRule {
    HeatBath,       // single-spin heat-bath moves at random sites: the window's
    Wolff,          // single-cluster flips until they add up to the sites
    SwendsenWang,   // every cluster of the bond configuration, each flipped with probability 1/2
};
constexpr UpdateRule DefaultUpdateRule = UpdateRule::HeatBath;
constexpr UpdateRule UpdateRules[] = {UpdateRule::HeatBath, UpdateRule::Wolff, UpdateRule::SwendsenWang};

// "heat-bath", "wolff", "swendsen-wang": the rule's one name in text.
constexpr const char* UpdateRuleName(UpdateRule rule)
{
    switch (rule) {
    case UpdateRule::HeatBath: return "heat-bath";
    case UpdateRule::Wolff: return "wolff";
    case UpdateRule::SwendsenWang: return "swendsen-wang";
    }
    return "";
}
