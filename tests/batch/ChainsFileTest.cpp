// The chains file and the merge of its pieces: every bit of every Start's
// analysis survives the file, the reader takes nothing but what the writer
// writes, and the merge puts pieces in Start order and refuses what is no
// piece of one ensemble.
#include "BatchOptions.h"
#include "ChainResultText.h"
#include "ChainsFile.h"
#include "EnsembleMerge.h"
#include "IsingVersion.h"
#include "RunControl.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {
// A Start's analysis whose numbers say which Start of which seed it is,
// as one of the ensemble could be (ChainsFileRules.h): with --discard
// auto it discarded start % 3 sweeps.
ChainResult ChainOf(const EnsembleSettings& settings, long start)
{
    ChainResult r;
    r.discarded = settings.discardAuto ? static_cast<size_t>(start % 3) : static_cast<size_t>(settings.discard);
    r.clustersPerSweep = settings.update == UpdateRule::Wolff ? 3 : 0;
    for (int i = 0; i < SummaryObservableCount; ++i) {
        const auto observable = static_cast<SummaryObservable>(i);
        if (!SummaryHasRow(observable, settings.Model()))
            continue;
        ObservableEstimate& e = r.observables[i];
        e.mean = 0.25 + static_cast<double>(start) * 1e-4 + i / 64.0;
        e.error = 1e-3 + settings.seed * 1e-9;
        e.tau = 3.0 + i;
        e.tauError = 0.25;
        e.count = static_cast<size_t>(settings.sweeps) - r.discarded;
        e.windowFound = start % 2 == 0;
        e.lengthTau = e.tau;
        e.lengthNeededInTau = LengthNeededInTau(observable);
        if (e.count < 2) {   // no error, tau or window from a single sweep
            e.error = e.tau = e.tauError = e.lengthTau = e.lengthTauError = e.slowestTau = e.slowestTauError =
                std::numeric_limits<double>::quiet_NaN();
            e.windowFound = e.slowestWindowFound = false;
        }
    }
    return r;
}

EnsembleSettings Settings(int32_t seed = 2593)
{
    return {2.4, seed, StartKind::Hot, 1000, 100};
}

ChainsPiece Piece(long first, long count, EnsembleSettings settings = Settings())
{
    ChainsPiece piece;
    piece.settings = settings;
    piece.firstStart = first;
    for (long start = first; start < first + count; ++start)
        piece.chains.push_back(ChainOf(settings, start));
    return piece;
}

std::string Texts(const std::vector<ChainResult>& chains)
{
    std::string text;
    for (const ChainResult& chain : chains)
        text += ChainResultText(chain) + "\n";
    return text;
}

// The text before the end line with a freshly computed end line: a file as
// the program would write it had it held this.
std::string Sealed(const std::string& body)
{
    char end[32];
    std::snprintf(end, sizeof end, "end crc32=%08lx\n",
                  crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()),
                        static_cast<uInt>(body.size())));
    return body + end;
}

std::string Body(const std::string& text)
{
    return text.substr(0, text.rfind("end "));
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ChainsFileTest, EveryBitComesBack)
{
    {
        ChainsPiece automatic = Piece(1, 1, {2.4, 5, StartKind::Hot, 100, 0, true});
        const std::string text = ChainsFileText(automatic);
        EXPECT_NE(text.find(" discard=auto "), std::string::npos) << text;
        ChainsPiece read;
        std::string error;
        ASSERT_TRUE(ReadChainsFileText(text, read, error)) << error;
        EXPECT_TRUE(read.settings.discardAuto);
        EXPECT_EQ(ChainsFileText(read), text);
    }
    ChainsPiece piece =
        Piece(7, 3, {0.1 + 0.2, LargestRunSeed, StartKind::Cold, MaxBatchSweeps, 0, false, 1000, -0.1, UpdateRule::Wolff});
    piece.total = 12;
    ObservableEstimate& awkward = piece.chains[1].observables[3];
    awkward.mean = -0.0;
    awkward.error = std::numeric_limits<double>::max();
    awkward.tau = std::numeric_limits<double>::denorm_min();
    awkward.tauError = -0.0;
    const std::string text = ChainsFileText(piece);
    ChainsPiece read;
    std::string error;
    ASSERT_TRUE(ReadChainsFileText(text, read, error)) << error << "\n" << text;
    EXPECT_EQ(read.settings.temperature, 0.1 + 0.2);   // 0.30000000000000004, not 0.3
    EXPECT_EQ(read.settings.seed, LargestRunSeed);
    EXPECT_EQ(read.settings.start, StartKind::Cold);
    EXPECT_EQ(read.settings.sweeps, MaxBatchSweeps);
    EXPECT_EQ(read.settings.discard, 0);
    EXPECT_EQ(read.settings.side, 1000);
    EXPECT_EQ(read.settings.field, -0.1);
    EXPECT_EQ(read.settings.update, UpdateRule::Wolff);
    EXPECT_EQ(read.firstStart, 7);
    EXPECT_EQ(read.Total(), 12);
    EXPECT_EQ(Texts(read.chains), Texts(piece.chains));   // ChainResultText is exact
    EXPECT_EQ(ChainsFileText(read), text);
    // The first line names the format, the version and the ensemble.
    char identity[32];
    std::snprintf(identity, sizeof identity, "%016llx",
                  static_cast<unsigned long long>(EnsembleIdentity(piece.settings)));
    EXPECT_EQ(text.substr(0, text.find('\n')),
              std::string("ising-batch-chains format=3 version=") + IsingVersion +
                  " size=1000 temperature=0x1.3333333333334p-2 field=-0x1.999999999999ap-4 update=wolff "
                  "seed=2147483646 start=cold sweeps=500000 discard=0 ensemble=" + identity + " total=12 first=7 "
                  "starts=3");
    // Without a total given, the piece is the whole of its ensemble.
    EXPECT_NE(ChainsFileText(Piece(2, 3)).find(" total=4 first=2 starts=3\n"), std::string::npos);
}

// The identity is the FNV-1a hash of the settings' text (the value for
// the window's model, seed and defaults worked out by hand from the
// definition), and every setting changes it.
TEST(ChainsFileTest, TheIdentityComesFromEverySetting)
{
    const EnsembleSettings base = Settings();
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : std::string("size=250 temperature=0x1.3333333333333p+1 field=0x0p+0 update=heat-bath "
                                    "seed=2593 start=hot sweeps=1000 discard=100")) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    EXPECT_EQ(EnsembleIdentity(base), hash);
    const std::vector<std::function<void(EnsembleSettings&)>> changes = {
        [](EnsembleSettings& s) { s.side = 16; },
        [](EnsembleSettings& s) { s.temperature = 2.5; },
        [](EnsembleSettings& s) { s.field = 0.25; },
        [](EnsembleSettings& s) { s.update = UpdateRule::SwendsenWang; },
        [](EnsembleSettings& s) { s.seed = 7; },
        [](EnsembleSettings& s) { s.start = StartKind::Cold; },
        [](EnsembleSettings& s) { s.sweeps = 1001; },
        [](EnsembleSettings& s) { s.discard = 99; },
        [](EnsembleSettings& s) {
            s.discard = 0;
            s.discardAuto = true;
        },
    };
    for (size_t k = 0; k < changes.size(); ++k) {
        EnsembleSettings changed = base;
        changes[k](changed);
        EXPECT_NE(EnsembleIdentity(changed), EnsembleIdentity(base)) << "change " << k;
    }
    EnsembleSettings negativeZero = base;
    negativeZero.field = -0.0;   // no field either way
    EXPECT_EQ(EnsembleIdentity(negativeZero), EnsembleIdentity(base));
}

// Each case turns a good file into one the reader must refuse, with the
// words it should use.
TEST(ChainsFileTest, AnythingElseIsRefused)
{
    const std::string good = ChainsFileText(Piece(3, 2));
    struct Case {
        const char* what;
        std::string text;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"empty", "", "empty"},
        {"a picture", "P4\n250 250\n", "not a chains file"},
        {"rows", "start,pass,draws\n", "not a chains file"},
        {"no line end", good.substr(0, good.size() - 1), "end line"},
        {"something after", good + "\n", "end line"},
        {"carriage returns", Sealed(Replaced(Body(good), "\n", "\r\n")), "first line"},
        {"another format", Sealed(Replaced(Body(good), "format=3", "format=5")),
         "it is a chains file of format 5, and this ising-batch (" + std::string(IsingVersion) +
             ") reads formats 3 and 4 only"},
        {"a scan's format", Sealed(Replaced(Body(good), "format=3", "format=4")),
         "it is a chains file of format 4, a scan's, where one of format 3 was read"},
        {"the format before the number",
         Sealed("ising-batch-chains version=0.1.0 temperature=0x1.3333333333333p+1 seed=2593 start=hot sweeps=1000 "
                "discard=100 first=3 starts=2\n" +
                Body(good).substr(Body(good).find('\n') + 1)),
         "format 1, and this ising-batch"},
        {"format not a count", Sealed(Replaced(Body(good), "format=3", "format=03")), "first line"},
        {"no version", Sealed(Replaced(Body(good), "version=" + std::string(IsingVersion), "version=")),
         "first line"},
        {"size below the smallest", Sealed(Replaced(Body(good), "size=250", "size=3")), "ensemble"},
        {"size above the largest", Sealed(Replaced(Body(good), "size=250", "size=1025")), "ensemble"},
        {"field in decimal", Sealed(Replaced(Body(good), "field=0x0p+0", "field=0")), "ensemble"},
        {"field not a number", Sealed(Replaced(Body(good), "field=0x0p+0", "field=nan")), "ensemble"},
        {"field of negative zero", Sealed(Replaced(Body(good), "field=0x0p+0", "field=-0x0p+0")), "ensemble"},
        {"update rule", Sealed(Replaced(Body(good), "update=heat-bath", "update=metropolis")), "ensemble"},
        {"a total below the last Start", Sealed(Replaced(Body(good), "total=4", "total=3")), "ensemble"},
        {"a total beyond the last different Start", Sealed(Replaced(Body(good), "total=4", "total=4097")),
         "ensemble"},
        {"a setting changed, the identity not", Sealed(Replaced(Body(good), "seed=2593", "seed=2594")),
         "its ensemble identity"},
        {"an identity not its own", Sealed(Replaced(Body(good), " ensemble=", " ensemble=0")), "ensemble identity"},
        {"fields out of order", Sealed(Replaced(Body(good), "seed=2593 start=hot", "start=hot seed=2593")),
         "first line"},
        {"format not first", Sealed(Replaced(Body(good), "format=3 version=" + std::string(IsingVersion),
                                             "version=" + std::string(IsingVersion) + " format=3")),
         "format 1"},
        {"decimal temperature", Sealed(Replaced(Body(good), "0x1.3333333333333p+1", "2.4")), "ensemble"},
        {"temperature not in its one form", Sealed(Replaced(Body(good), "0x1.3333333333333p+1", "0x1.33333333333330p+1")),
         "ensemble"},
        {"seed 0", Sealed(Replaced(Body(good), "seed=2593", "seed=0")), "ensemble"},
        {"seed with a leading zero", Sealed(Replaced(Body(good), "seed=2593", "seed=02593")), "ensemble"},
        {"start kind", Sealed(Replaced(Body(good), "start=hot", "start=warm")), "ensemble"},
        {"no sweep after the discarded", Sealed(Replaced(Body(good), "discard=100", "discard=1000")), "ensemble"},
        {"discard neither a count nor auto", Sealed(Replaced(Body(good), "discard=100", "discard=Auto")), "ensemble"},
        {"first start 0", Sealed(Replaced(Replaced(Body(good), "first=3", "first=0"), "\n3 ", "\n0 ")), "ensemble"},
        {"beyond the last different Start",
         Sealed(Replaced(Replaced(Replaced(Body(good), "first=3", "first=4096"), "\n3 ", "\n4096 "), "\n4 ", "\n4097 ")),
         "ensemble"},
        {"more Starts than it holds",
         Sealed(Replaced(Body(good), "total=4 first=3 starts=2", "total=5 first=3 starts=3")),
         "holds 2 of the 3 Starts"},
        {"fewer Starts than it holds", Sealed(Replaced(Body(good), "starts=2", "starts=1")), "line 3"},
        {"a Start out of order", Sealed(Replaced(Body(good), "\n4 ", "\n5 ")), "line 3 is not the analysis of start 4"},
        {"a number not in its one form", Sealed(Replaced(Body(good), " 900 ", " 0900 ")), "not the analysis"},
        {"a field too many", Sealed(Replaced(Body(good), " 900 ", " 900 900 ")), "not the analysis"},
        {"no checksum", Body(good) + "end\n", "end line"},
        {"a digit changed", Replaced(good, " 900 ", " 901 "), "checksum does not match"},
        {"a seed changed", Replaced(good, "seed=2593", "seed=2594"), "checksum does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainsPiece piece = Piece(1, 1);
        const std::string before = ChainsFileText(piece);
        std::string error;
        EXPECT_FALSE(ReadChainsFileText(c.text, piece, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(ChainsFileText(piece), before);   // left as it was
    }
    // A file cut anywhere is refused.
    for (size_t size = 0; size < good.size(); ++size) {
        ChainsPiece piece;
        std::string error;
        EXPECT_FALSE(ReadChainsFileText(good.substr(0, size), piece, error)) << size;
    }
    ChainsPiece piece;
    std::string error;
    EXPECT_TRUE(ReadChainsFileText(good, piece, error)) << error;   // and the good one is not
    // Another version that writes the same format is read as this one.
    const std::string later = Sealed(Replaced(Body(good), "version=" + std::string(IsingVersion), "version=9.10.2~rc1"));
    ASSERT_TRUE(ReadChainsFileText(later, piece, error)) << error;
    EXPECT_EQ(Texts(piece.chains), Texts(Piece(3, 2).chains));
}

// Files as the writer would seal them (a fresh checksum and identity) but
// holding what no run of their ensemble can: each case changes one thing
// of a good piece of Starts 3 and 4, and the reader must refuse it with
// the words given. Each of these was believed before the reader applied
// the ensemble's rules (ChainsFileRules.h).
TEST(ChainsFileTest, NothingIsBelievedThatNoRunCouldWrite)
{
    using Change = std::function<void(ChainsPiece&)>;
    auto energy = [](ChainsPiece& p) -> ObservableEstimate& { return p.chains[1].observables[0]; };
    auto row = [](ChainsPiece& p, SummaryObservable o) -> ObservableEstimate& {
        return p.chains[0].observables[static_cast<int>(o)];
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        EnsembleSettings settings;
        Change change;
        std::string says;
    };
    const EnsembleSettings base = Settings();
    EnsembleSettings short300 = {2.4, 2593, StartKind::Hot, 300, 30};
    EnsembleSettings automatic = {2.4, 2593, StartKind::Hot, 1000, 0, true};
    EnsembleSettings oneSweep = {2.4, 2593, StartKind::Hot, 1, 0};
    EnsembleSettings repeating = {2.4, 2593, StartKind::Hot, 341, 34};   // 4 different Starts
    const std::vector<Case> cases = {
        {"a temperature below the command line's", base,
         [](ChainsPiece& p) { p.settings.temperature = 0x1p-1000; },   // MinTemperature is 1e-150
         "its first line does not name an ensemble"},
        {"Starts the sweeps do not give", repeating, [](ChainsPiece& p) { p.total = 5; },
         "its first line does not name an ensemble"},
        {"a count of 2^64 - 1", base,
         [&](ChainsPiece& p) { energy(p).count = std::numeric_limits<size_t>::max(); },
         "line 3, start 4, is no analysis its ensemble can give: its energy's count is 18446744073709551615, not "
         "the 900 sweeps it kept"},
        {"no chains", base, [&](ChainsPiece& p) { energy(p).chains = 0; }, "energy's chains is 0, not 1"},
        {"Wolff clusters counted by heat-bath updates", short300, [](ChainsPiece& p) { p.chains[0].clustersPerSweep = 2; },
         "clusters a sweep"},
        {"a discard the first line does not name", short300, [](ChainsPiece& p) { p.chains[0].discarded = 299; },
         "line 2, start 3, is no analysis its ensemble can give: it discarded 299 sweeps, not the 30"},
        {"a cut of its own past half the sweeps", automatic,
         [](ChainsPiece& p) {
             p.chains[0].discarded = 501;
             for (ObservableEstimate& e : p.chains[0].observables)
                 if (e.count > 0)
                     e.count = 499;
         },
         "it discarded 501 of its 1000 sweeps, more than its own cut can (500)"},
        {"a mean that is no number", base, [&](ChainsPiece& p) { energy(p).mean = nan; }, "energy's mean is nan"},
        {"an infinite mean", base,
         [&](ChainsPiece& p) { row(p, SummaryObservable::SpecificHeat).mean = -std::numeric_limits<double>::infinity(); },
         "specific_heat's mean is -inf"},
        {"an energy below the ground state's", base, [&](ChainsPiece& p) { energy(p).mean = -2.5; },
         "energy's mean -2.5 is beyond where it can be (-2.000000000002 ... 2.000000000002)"},
        {"|m| above 1", base, [&](ChainsPiece& p) { row(p, SummaryObservable::AbsMagnetisation).mean = 1.5; },
         "abs_magnetisation's mean 1.5 is beyond"},
        {"more flips than attempts", base, [&](ChainsPiece& p) { row(p, SummaryObservable::Acceptance).mean = 1.25; },
         "acceptance's mean 1.25 is beyond"},
        {"a negative susceptibility_full", base,
         [&](ChainsPiece& p) { row(p, SummaryObservable::SusceptibilityFull).mean = -3.0; },
         "susceptibility_full's mean -3 is beyond"},
        {"a negative error", base, [&](ChainsPiece& p) { energy(p).error = -1e-3; },
         "energy's error is -0.001, not a number at least 0"},
        {"an error that is no number", base, [&](ChainsPiece& p) { energy(p).error = nan; },
         "energy's error is nan, not a number at least 0"},
        {"an infinite tau", base, [&](ChainsPiece& p) { energy(p).tau = std::numeric_limits<double>::infinity(); },
         "energy's tau is inf"},
        {"a negative slowest tau", base,
         [&](ChainsPiece& p) {
             for (ObservableEstimate& e : p.chains[1].observables)
                 if (e.count > 0)
                     e.slowestTau = -4.0;
         },
         "energy's slowestTau is -4"},
        {"an error from a single sweep", oneSweep, [](ChainsPiece& p) { p.chains[0].observables[0].error = 0.1; },
         "energy's error is 0.1 from a single sweep, which has none"},
        {"a window found in a single sweep", oneSweep,
         [](ChainsPiece& p) { p.chains[0].observables[2].windowFound = true; },
         "magnetisation_squared's windowFound is set from a single sweep"},
        {"two degrees of freedom", base, [&](ChainsPiece& p) { energy(p).driftDegrees = 2; },
         "energy's driftDegrees is 2, more than the 1 of a single Start of 900 sweeps"},
        {"a chi-square without its degree of freedom", base, [&](ChainsPiece& p) { energy(p).driftChiSquare = 3.0; },
         "energy's driftChiSquare is 3 without a degree of freedom"},
        {"another length needed", base,
         [&](ChainsPiece& p) { row(p, SummaryObservable::SpecificHeat).lengthNeededInTau = ReliableLengthInTau; },
         "specific_heat's lengthNeededInTau is 50, not 100"},
        {"a slowest tau of its own", base,
         [&](ChainsPiece& p) { row(p, SummaryObservable::Acceptance).slowestTau = 9.0; },
         "acceptance's slowestTau is not the energy's"},
        {"numbers for the signed m at zero field", base,
         [&](ChainsPiece& p) { row(p, SummaryObservable::Magnetisation).count = 900; },
         "its magnetisation has numbers (count), though there is no such row at zero field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainsPiece piece = Piece(3, 2, c.settings);
        ChainsPiece unchanged = piece;
        std::string error;
        ASSERT_TRUE(ReadChainsFileText(ChainsFileText(piece), unchanged, error)) << "the good piece is refused: " << error;
        c.change(piece);
        ChainsPiece read;
        EXPECT_FALSE(ReadChainsFileText(ChainsFileText(piece), read, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // A piece copied and relabelled with another seed, sealed again: its
    // identity is the first seed's.
    const std::string good = ChainsFileText(Piece(3, 2));
    ChainsPiece read;
    std::string error;
    EXPECT_FALSE(ReadChainsFileText(Sealed(Replaced(Body(good), "seed=2593", "seed=7")), read, error));
    EXPECT_NE(error.find("its ensemble identity"), std::string::npos) << error;
    // What a field or a cluster update allows, which zero field and
    // heat-bath updates do not.
    EnsembleSettings field = base;
    field.field = 0.75;
    field.update = UpdateRule::Wolff;
    ChainsPiece allowed = Piece(3, 2, field);
    allowed.chains[0].observables[0].mean = -2.5;
    allowed.chains[0].observables[static_cast<int>(SummaryObservable::Acceptance)].mean = 1.25;
    EXPECT_TRUE(ReadChainsFileText(ChainsFileText(allowed), read, error)) << error;
}

ChainsPiece Totalled(ChainsPiece piece, long total)
{
    piece.total = total;
    return piece;
}

std::vector<NamedPiece> Named(const std::vector<ChainsPiece>& pieces)
{
    std::vector<NamedPiece> named;
    for (size_t k = 0; k < pieces.size(); ++k)
        named.push_back({"piece" + std::to_string(k), pieces[k]});
    return named;
}

TEST(ChainsFileTest, PiecesInAnyOrderMergeInStartOrderSeedBySeed)
{
    const std::vector<ChainsPiece> pieces = {Piece(1, 3), Piece(4, 1), Piece(5, 4), Piece(1, 2, Settings(7)),
                                             Piece(3, 1, Settings(7))};
    std::vector<ChainResult> expected;
    for (long start = 1; start <= 3; ++start)   // seed 7 first, the smaller
        expected.push_back(ChainOf(Settings(7), start));
    for (long start = 1; start <= 8; ++start)
        expected.push_back(ChainOf(Settings(2593), start));
    std::vector<size_t> order = {0, 1, 2, 3, 4};
    int orders = 0;
    do {
        std::vector<ChainsPiece> shuffled;
        for (const size_t k : order)
            shuffled.push_back(pieces[k]);
        MergedEnsemble merged;
        std::string error;
        ASSERT_TRUE(MergeChainsPieces(Named(shuffled), merged, error)) << error;
        EXPECT_EQ(Texts(merged.chains), Texts(expected));
        EXPECT_EQ(merged.settings.temperature, 2.4);
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 120);
}

TEST(ChainsFileTest, MergeRefusesWhatIsNoPieceOfOneEnsemble)
{
    auto with = [](std::function<void(EnsembleSettings&)> change) {
        EnsembleSettings s = Settings();
        change(s);
        return Piece(4, 2, s);
    };
    // 341 sweeps give 4 different Starts: 1 + 3 * 341 = 1024.
    const EnsembleSettings short341 = {2.4, 2593, StartKind::Hot, 341, 34};
    struct Case {
        const char* what;
        std::vector<ChainsPiece> pieces;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a gap", {Piece(1, 3), Piece(5, 2)}, "start 4 of seed 2593 is in none of the chains files ('piece0' ends "
                                              "with start 3, 'piece1' begins with start 5)"},
        {"a wider gap", {Piece(8, 1), Piece(1, 3)}, "starts 4 ... 7 of seed 2593 are in none"},
        {"no first piece", {Piece(3, 2), Piece(5, 1)},
         "starts 1 ... 2 of seed 2593 are in none of the chains files ('piece0', the first, begins with start 3)"},
        {"no first piece of another seed", {Piece(1, 2), Piece(2, 1, Settings(7))},
         "start 1 of seed 7 is in none of the chains files ('piece1', the first, begins with start 2)"},
        {"no last piece", {Totalled(Piece(1, 3), 6), Piece(4, 1)},
         "starts 5 ... 6 of seed 2593 are in none of the chains files ('piece1', the last, ends with start 4 of "
         "the 6 Starts 'piece0' names)"},
        {"a Start twice", {Piece(1, 3), Piece(3, 2)}, "chains files 'piece0' and 'piece1' both hold start 3"},
        {"the same piece twice", {Piece(1, 3), Piece(1, 3)}, "both hold start 1 of seed 2593"},
        {"temperature", {Piece(1, 3), with([](EnsembleSettings& s) { s.temperature = 2.4000000000000004; })},
         "'piece0' and 'piece1' are pieces of different ensembles: temperature 2.4 and 2.4000000000000004"},
        {"temperature as the table shows it", {Piece(1, 3), with([](EnsembleSettings& s) { s.temperature = 1e-4; })},
         "different ensembles: temperature 2.4 and 1e-04"},
        {"start kind", {Piece(1, 3), with([](EnsembleSettings& s) { s.start = StartKind::Cold; })},
         "different ensembles: start hot and cold"},
        {"sweeps", {Piece(1, 3), with([](EnsembleSettings& s) { s.sweeps = 2000; })}, "sweeps 1000 and 2000"},
        {"discard", {Piece(1, 3), with([](EnsembleSettings& s) { s.discard = 10; })}, "discard 100 and 10"},
        {"size", {Piece(1, 3), with([](EnsembleSettings& s) { s.side = 16; })},
         "'piece0' and 'piece1' are pieces of different ensembles: size 250 and 16"},
        {"field", {Piece(1, 3), with([](EnsembleSettings& s) { s.field = 0.5; })},
         "different ensembles: field 0 and 0.5"},
        {"update rule", {Piece(1, 3), with([](EnsembleSettings& s) { s.update = UpdateRule::Wolff; })},
         "different ensembles: update heat-bath and wolff"},
        {"discard auto", {Piece(1, 3), with([](EnsembleSettings& s) {
              s.discard = 0;
              s.discardAuto = true;
          })},
         "discard 100 and auto"},
        {"Starts that coincide", {Piece(1, 2, short341), Piece(3, 3, short341)},
         "chains file 'piece1' holds start 5 of seed 2593, the same as start 1: --sweeps 341 gives only 4 "
         "different Starts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergedEnsemble merged;
        std::string error;
        EXPECT_FALSE(MergeChainsPieces(Named(c.pieces), merged, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}
// A partial merge takes an ensemble with Starts missing at its front, its
// end and between pieces, in Start order, and says what is missing in one
// line; what is whole has nothing to say; pieces that overlap or are of
// different ensembles are refused all the same.
TEST(ChainsFileTest, APartialMergeSaysWhatIsMissing)
{
    const std::vector<ChainsPiece> pieces = {Totalled(Piece(7, 1), 9), Piece(3, 2), Piece(2, 1, Settings(7))};
    MergedEnsemble merged;
    std::string error;
    EXPECT_FALSE(MergeChainsPieces(Named(pieces), merged, error));
    ASSERT_TRUE(MergeChainsPieces(Named(pieces), merged, error, true)) << error;
    EXPECT_EQ(Texts(merged.chains), Texts({ChainOf(Settings(7), 2), ChainOf(Settings(), 3), ChainOf(Settings(), 4),
                                           ChainOf(Settings(), 7)}));
    EXPECT_EQ(merged.missing,
              "incomplete ensemble: start 1 of seed 7 is in none of the chains files ('piece2', the first, begins "
              "with start 2); starts 1 ... 2 of seed 2593 are in none of the chains files ('piece1', the first, "
              "begins with start 3); starts 5 ... 6 of seed 2593 are in none of the chains files ('piece1' ends with "
              "start 4, 'piece0' begins with start 7); starts 8 ... 9 of seed 2593 are in none of the chains files "
              "('piece0', the last, ends with start 7 of the 9 Starts 'piece0' names)");
    ASSERT_TRUE(MergeChainsPieces(Named({Piece(1, 2), Piece(3, 1)}), merged, error, true)) << error;
    EXPECT_EQ(merged.missing, "");
    EXPECT_FALSE(MergeChainsPieces(Named({Piece(3, 2), Piece(4, 1)}), merged, error, true));
    EXPECT_NE(error.find("both hold start 4"), std::string::npos) << error;
    EnsembleSettings hotter = Settings();
    hotter.temperature = 2.5;
    EXPECT_FALSE(MergeChainsPieces(Named({Piece(3, 2), Piece(5, 1, hotter)}), merged, error, true));
    EXPECT_NE(error.find("different ensembles: temperature 2.4 and 2.5"), std::string::npos) << error;
}

// The summary of a merge may not go into one of its own chains files, by
// whatever name: the file standard output is sent to is found among them.
TEST(ChainsFileTest, AMergeDoesNotWriteIntoItsOwnPieces)
{
    char folder[] = "/tmp/chains-merge-output.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string a = std::string(folder) + "/a.chains", b = std::string(folder) + "/b.chains",
                      link = std::string(folder) + "/link.chains";
    for (const std::string& path : {a, b}) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(ChainsFileText(Piece(1, 1)).c_str(), f);
        std::fclose(f);
    }
    ASSERT_EQ(symlink(b.c_str(), link.c_str()), 0);
    const int output = open(b.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);   // as ">> b.chains" would
    ASSERT_GE(output, 0);
    std::string error;
    EXPECT_TRUE(CheckMergeOutput({a}, output, error)) << error;
    for (const std::string& named : {b, link}) {
        EXPECT_FALSE(CheckMergeOutput({a, named}, output, error));
        EXPECT_EQ(error, "chains file '" + named + "' is the file standard output writes to: the summary would go "
                         "into it");
    }
    EXPECT_TRUE(CheckMergeOutput({a, std::string(folder) + "/missing.chains"}, output, error)) << error;
    close(output);
    for (const std::string& path : {a, b, link})
        std::remove(path.c_str());
    rmdir(folder);
}


// A scan's piece: every side with every temperature (one field), each
// point holding no Start until Hold gives it some; hot starts throughout.
ScanChainsPiece Scan(const std::vector<int>& sides, const std::vector<double>& temperatures, long total,
                     int32_t seed = 2593)
{
    ScanChainsPiece scan;
    scan.seed = seed;
    scan.sweeps = 100;
    scan.discard = 10;
    scan.total = total;
    for (const int side : sides)
        for (const double temperature : temperatures)
            scan.points.push_back({side, temperature, 0.0, StartKind::Hot, 1, {}});
    return scan;
}

// Point point of the scan holds Starts first ... first + count - 1.
ScanChainsPiece Held(ScanChainsPiece scan, size_t point, long first, long count)
{
    scan.points[point].firstStart = first;
    scan.points[point].chains.clear();
    for (long start = first; start < first + count; ++start)
        scan.points[point].chains.push_back(ChainOf(scan.SettingsAt(point), start));
    return scan;
}

std::vector<NamedScanPiece> NamedScans(const std::vector<ScanChainsPiece>& pieces)
{
    std::vector<NamedScanPiece> named;
    for (size_t k = 0; k < pieces.size(); ++k)
        named.push_back({"piece" + std::to_string(k), pieces[k]});
    return named;
}

// Every point, held or not, comes back to the bit; the identity follows
// every point's settings, the seed and the total.
TEST(ScanChainsFileTest, EveryPointAndBitComesBack)
{
    ScanChainsPiece scan = Held(Held(Scan({16, 8}, {2.0, 0.1 + 0.2, 3.5}, 5), 1, 2, 3), 4, 5, 1);
    scan.points[1].chains[0].observables[2].mean = -0.0;   // the sign of zero kept
    const std::string text = ScanChainsFileText(scan);
    EXPECT_TRUE(IsScanChainsText(text));
    EXPECT_EQ(text.rfind("ising-batch-chains format=4 version=", 0), 0u) << text;
    EXPECT_NE(text.find("\npoint 2 size=16 temperature=0x1.3333333333334p-2 field=0x0p+0 start=hot first=2 starts=3\n"
                        "2 "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\npoint 3 size=16 temperature=0x1.cp+1 field=0x0p+0 start=hot first=1 starts=0\npoint 4 "),
              std::string::npos)
        << text;
    ScanChainsPiece read;
    std::string error;
    ASSERT_TRUE(ReadScanChainsFileText(text, read, error)) << error << "\n" << text;
    EXPECT_EQ(ScanChainsFileText(read), text);
    ASSERT_EQ(read.points.size(), 6u);
    EXPECT_EQ(read.points[1].temperature, 0.1 + 0.2);
    EXPECT_TRUE(std::signbit(read.points[1].chains[0].observables[2].mean));
    EXPECT_EQ(Texts(read.points[4].chains), Texts({ChainOf(scan.SettingsAt(4), 5)}));
    EXPECT_EQ(read.PointName(4), "size 8, temperature 0.30000000000000004");
    // A one-point file's reader and this one each refuse the other's.
    ChainsPiece one;
    EXPECT_FALSE(ReadChainsFileText(text, one, error));
    EXPECT_NE(error.find("format 4, a scan's"), std::string::npos) << error;
    EXPECT_FALSE(ReadScanChainsFileText(ChainsFileText(Piece(1, 1)), read, error));
    EXPECT_NE(error.find("format 3, a single point's"), std::string::npos) << error;

    const std::vector<std::function<void(ScanChainsPiece&)>> changes = {
        [](ScanChainsPiece& s) { s.seed = 2594; },
        [](ScanChainsPiece& s) { s.total = 6; },
        [](ScanChainsPiece& s) { s.sweeps = 101; },
        [](ScanChainsPiece& s) { s.points[5].temperature = 3.25; },
        [](ScanChainsPiece& s) { s.points[0].start = StartKind::Cold; },
        [](ScanChainsPiece& s) { s.points.pop_back(); },
    };
    for (size_t k = 0; k < changes.size(); ++k) {
        ScanChainsPiece changed = scan;
        changes[k](changed);
        EXPECT_NE(ScanIdentity(changed), ScanIdentity(scan)) << "change " << k;
    }
    ScanChainsPiece otherStarts = Held(scan, 0, 1, 2);   // what a piece holds does not belong to the plan
    EXPECT_EQ(ScanIdentity(otherStarts), ScanIdentity(scan));
}

// Each case turns a good scan file into one the reader must refuse.
TEST(ScanChainsFileTest, AnythingElseIsRefused)
{
    const ScanChainsPiece scan = Held(Held(Scan({16, 8}, {2.0, 3.0}, 4), 0, 1, 2), 3, 3, 2);
    const std::string good = ScanChainsFileText(scan);
    // A scan of other points, written and sealed as the writer would.
    auto made = [&scan](std::function<void(ScanChainsPiece&)> change) {
        ScanChainsPiece changed = scan;
        change(changed);
        return ScanChainsFileText(changed);
    };
    struct Case {
        const char* what;
        std::string text;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"empty", "", "empty"},
        {"cut short", good.substr(0, good.find("\npoint 3") + 1), "cut short: it ends before point 3"},
        {"no line end", good.substr(0, good.size() - 1), "end line"},
        {"another format", Sealed(Replaced(Body(good), "format=4", "format=5")), "format 5, and this ising-batch"},
        {"a point's number", Sealed(Replaced(Body(good), "point 2 ", "point 3 ")), "not the line of point 2"},
        {"starts beyond the total", Sealed(Replaced(Body(good), "first=3 starts=2", "first=3 starts=3")),
         "not the line of point 4"},
        {"none, from another Start", Sealed(Replaced(Body(good), "first=1 starts=0", "first=2 starts=0")),
         "not the line of point 2"},
        {"a Start's number", Sealed(Replaced(Body(good), "\n2 ", "\n3 ")), "not the analysis of start 2 at point 1"},
        {"one point", Sealed(Replaced(Body(good), "points=4", "points=1")), "first line does not name a scan"},
        {"fewer points than lines", Sealed(Replaced(Body(good), "points=4", "points=3")), "not its end line"},
        {"more points than lines", Sealed(Replaced(Body(good), "points=4", "points=5")), "not the line of point 5"},
        {"a total of none", Sealed(Replaced(Body(good), "total=4", "total=0")), "first line does not name a scan"},
        {"changed after sealing", Replaced(good, "size=8", "size=9"), "checksum"},
        {"an identity not its own", Sealed(Replaced(Body(good), " scan=", " scan=0")), "its scan identity"},
        {"not every side at every temperature", made([](ScanChainsPiece& s) { s.points[3].temperature = 2.5; }),
         "not every side with every temperature"},
        {"out of the table's order", made([](ScanChainsPiece& s) { std::swap(s.points[0], s.points[1]); }),
         "point 3 is out of the table's order"},
        {"a temperature and a field scan", made([](ScanChainsPiece& s) {
             s.points = {{8, 2.0, 0.0, StartKind::Hot, 1, {}}, {8, 2.0, 0.5, StartKind::Hot, 1, {}},
                         {8, 3.0, 0.0, StartKind::Hot, 1, {}}, {8, 3.0, 0.5, StartKind::Hot, 1, {}}};
         }),
         "both the temperature and the field"},
        {"start kinds of no --start", made([](ScanChainsPiece& s) {
             for (ScanPointChains& p : s.points)
                 p.start = p.temperature > 2.5 ? StartKind::Cold : StartKind::Hot;   // auto the wrong way round
         }),
         "start kinds are those of no --start"},
        {"a field with a cluster rule", made([](ScanChainsPiece& s) {
             s.update = UpdateRule::Wolff;
             s.points = {{8, 2.0, 0.0, StartKind::Hot, 1, {}}, {8, 2.0, 0.5, StartKind::Hot, 1, {}}};
         }),
         "takes none of"},
        {"Starts beyond the different ones", made([](ScanChainsPiece& s) {
             s.sweeps = 341;   // 4 different Starts at the window's side (every other side has 16384)
             s.discard = 34;
             s.total = 5;
             for (ScanPointChains& point : s.points) {
                 point.chains.clear();
                 if (point.side == 16)
                     point.side = DefaultLatticeSide;
             }
         }),
         "beyond the different Starts that 341 sweeps give"},
        {"an analysis no Start gives", made([](ScanChainsPiece& s) { s.points[3].chains[1].discarded = 7; }),
         "start 4 at point 4 is no analysis its ensemble can give: it discarded 7 sweeps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanChainsPiece read = Scan({4, 5}, {1.0}, 1);
        const std::string before = ScanChainsFileText(read);
        std::string error;
        EXPECT_FALSE(ReadScanChainsFileText(c.text, read, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(ScanChainsFileText(read), before);   // left as it was
    }
    // The start kinds of --start auto are those of one --start.
    ScanChainsPiece automatic = scan;
    automatic.points[0].start = automatic.points[2].start = StartKind::Cold;   // T = 2 < Tc
    ScanChainsPiece read;
    std::string error;
    EXPECT_TRUE(ReadScanChainsFileText(ScanChainsFileText(automatic), read, error)) << error;
}

// The pieces of a scan, split by points, across points and by seed, in any
// order, merge into each point's Starts in the order of one run.
TEST(ScanChainsFileTest, PiecesInAnyOrderAndSplitMergeIntoTheWholeScan)
{
    const ScanChainsPiece empty = Scan({12, 8}, {2.0, 2.5, 3.0}, 4);
    ScanChainsPiece whole = empty;
    for (size_t p = 0; p < whole.points.size(); ++p)
        whole = Held(whole, p, 1, 4);
    // Two shares cut inside point 2, three cut inside points 1 and 4.
    ScanChainsPiece a = Held(Held(Held(empty, 0, 1, 4), 1, 1, 4), 2, 1, 1);
    ScanChainsPiece b = Held(Held(Held(Held(empty, 2, 2, 3), 3, 1, 4), 4, 1, 4), 5, 1, 4);
    ScanChainsPiece c = Held(Held(empty, 0, 1, 4), 1, 1, 2);
    ScanChainsPiece d = Held(Held(Held(empty, 1, 3, 2), 2, 1, 4), 3, 1, 4);
    d = Held(d, 4, 1, 1);
    ScanChainsPiece e = Held(Held(empty, 4, 2, 3), 5, 1, 4);
    struct Split {
        const char* what;
        std::vector<ScanChainsPiece> pieces;
    };
    const std::vector<Split> splits = {{"whole", {whole}}, {"two", {a, b}}, {"three", {c, d, e}}};
    for (const Split& split : splits) {
        std::vector<size_t> order(split.pieces.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        do {
            SCOPED_TRACE(std::string(split.what) + ", first piece " + std::to_string(order[0]));
            std::vector<ScanChainsPiece> shuffled;
            for (const size_t k : order)
                shuffled.push_back(split.pieces[k]);
            MergedScan merged;
            std::string error;
            ASSERT_TRUE(MergeScanPieces(NamedScans(shuffled), merged, error)) << error;
            EXPECT_EQ(merged.missing, "");
            EXPECT_TRUE(merged.sizeScan);
            EXPECT_FALSE(merged.fieldScan);
            ASSERT_EQ(merged.chains.size(), whole.points.size());
            for (size_t p = 0; p < whole.points.size(); ++p) {
                EXPECT_EQ(Texts(merged.chains[p]), Texts(whole.points[p].chains)) << "point " << p;
                EXPECT_EQ(merged.points[p].temperature, whole.points[p].temperature) << "point " << p;
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
    // A second seed's whole scan pools after the first's, point by point.
    ScanChainsPiece other = whole;
    other.seed = 7;
    for (size_t p = 0; p < other.points.size(); ++p)
        other = Held(other, p, 1, 4);
    MergedScan merged;
    std::string error;
    ASSERT_TRUE(MergeScanPieces(NamedScans({a, other, b}), merged, error)) << error;
    EXPECT_EQ(merged.points[0].seed, 7);
    EXPECT_EQ(Texts(merged.chains[3]), Texts(other.points[3].chains) + Texts(whole.points[3].chains));
}

// What is no set of pieces of one scan is refused, naming the point and the
// files; a partial merge takes what is missing and says so.
TEST(ScanChainsFileTest, MergeRefusesWhatIsNoPieceOfOneScan)
{
    const ScanChainsPiece empty = Scan({12, 8}, {2.0, 3.0}, 4);
    const ScanChainsPiece a = Held(Held(empty, 0, 1, 4), 1, 1, 2);
    const ScanChainsPiece b = Held(Held(Held(empty, 1, 3, 2), 2, 1, 4), 3, 1, 4);
    ScanChainsPiece otherSeed = b;
    otherSeed.seed = 7;
    for (size_t p = 1; p < otherSeed.points.size(); ++p)
        otherSeed = Held(otherSeed, p, otherSeed.points[p].firstStart, static_cast<long>(b.points[p].chains.size()));
    ScanChainsPiece otherTotal = b;
    otherTotal.total = 5;
    ScanChainsPiece otherPoint = b;
    otherPoint.points[3].temperature = 3.5;
    otherPoint.points[1].temperature = 3.5;
    const ScanChainsPiece overlapping = Held(b, 1, 2, 3);
    struct Case {
        const char* what;
        std::vector<ScanChainsPiece> pieces;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a missing piece", {a}, "at size 12, temperature 3: starts 3 ... 4 of seed 2593 are in none"},
        {"a point no piece holds", {Held(a, 1, 1, 4)}, "at size 8, temperature 2: starts 1 ... 4 of seed 2593 are in "
                                                       "none of the chains files"},
        {"a piece of another seed", {a, otherSeed}, "at size 12, temperature 2: starts 1 ... 4 of seed 7 are in none"},
        {"a Start twice", {a, overlapping}, "at size 12, temperature 3: chains files 'piece0' and 'piece1' both hold "
                                            "start 2 of seed 2593"},
        {"another total", {a, otherTotal}, "'piece0' and 'piece1' are pieces of different scans: total 4 and 5 Starts"},
        {"another point", {a, otherPoint}, "different scans: point 2, temperature 3 and 3.5"},
        {"other points", {a, Scan({12}, {2.0, 3.0}, 4)}, "different scans: 4 and 2 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergedScan merged;
        std::string error;
        EXPECT_FALSE(MergeScanPieces(NamedScans(c.pieces), merged, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    MergedScan merged;
    std::string error;
    ASSERT_TRUE(MergeScanPieces(NamedScans({Held(a, 1, 1, 4)}), merged, error, true)) << error;
    EXPECT_EQ(merged.missing, "incomplete scan: at size 8, temperature 2: starts 1 ... 4 of seed 2593 are in none of "
                              "the chains files (no chains file holds a Start of the point); at size 8, temperature "
                              "3: starts 1 ... 4 of seed 2593 are in none of the chains files (no chains file holds a "
                              "Start of the point)");
    EXPECT_EQ(Texts(merged.chains[1]), Texts(Held(empty, 1, 1, 4).points[1].chains));
    EXPECT_TRUE(merged.chains[2].empty());
}
}  // namespace

// Starts with a reweighted grid (--reweight, --critical): the grid comes
// back to the bit, --critical's file of a piece a size reads back piece by
// piece, and a grid no run can make is refused.
namespace {
ChainResult WithGrid(ChainResult chain, size_t kept)
{
    const double grid[] = {2.3, 2.35, 2.4};
    for (size_t k = 0; k < 3; ++k) {
        ReweightedPoint p;
        p.temperature = grid[k];
        p.energy = {-1.3 + 0.01 * static_cast<double>(k), 0.002};
        p.specificHeat = {1.5, 0.03};
        p.absMagnetisation = {0.5, 0.004};
        p.susceptibility = {3.0, 0.1};
        p.binderCumulant = {0.55, 0.002};
        p.blocks = 16;
        p.effectiveSamples = k == 2 ? 0.05 * static_cast<double>(kept) : 0.8 * static_cast<double>(kept);
        p.far = k == 2;
        chain.reweighted.push_back(p);
    }
    return chain;
}

TEST(ChainsFileTest, ReweightedGridsComeBackAndNoOtherIsTaken)
{
    ChainsPiece piece = Piece(1, 2);
    for (ChainResult& chain : piece.chains)
        chain = WithGrid(chain, 900);
    ChainsPiece read;
    std::string error;
    ASSERT_TRUE(ReadChainsFileText(ChainsFileText(piece), read, error)) << error;
    ASSERT_EQ(read.chains.size(), 2u);
    EXPECT_EQ(ChainResultText(read.chains[1]), ChainResultText(piece.chains[1]));
    EXPECT_EQ(read.chains[1].reweighted.size(), 3u);

    // In a scan's file (--critical's) the grids come back too.
    ScanChainsPiece scan;
    scan.update = UpdateRule::Wolff;
    scan.seed = 2593;
    scan.sweeps = 1000;
    scan.discard = 100;
    scan.total = 2;
    for (const int side : {8, 16}) {
        EnsembleSettings at = Settings();
        at.side = side;
        at.update = UpdateRule::Wolff;
        ScanPointChains point{side, 2.4, 0.0, StartKind::Hot, 1, {}};
        for (long start = 1; start <= 2; ++start)
            point.chains.push_back(WithGrid(ChainOf(at, start), 900));
        scan.points.push_back(point);
    }
    ScanChainsPiece scanRead;
    ASSERT_TRUE(ReadScanChainsFileText(ScanChainsFileText(scan), scanRead, error)) << error;
    ASSERT_EQ(scanRead.points.size(), 2u);
    EXPECT_EQ(ChainResultText(scanRead.points[1].chains[1]), ChainResultText(scan.points[1].chains[1]));

    const struct {
        const char* what;
        std::function<void(ReweightedPoint&)> change;
        const char* fault;
    } cases[] = {
        {"far without cause", [](ReweightedPoint& p) { p.far = true; }, "is far"},
        {"near without cause", [](ReweightedPoint& p) { p.effectiveSamples = 10.0; }, "is not far"},
        {"more effective samples than sweeps", [](ReweightedPoint& p) { p.effectiveSamples = 901.0; }, "effective samples"},
        {"one block", [](ReweightedPoint& p) { p.blocks = 1; }, "blocks"},
        {"out of order", [](ReweightedPoint& p) { p.temperature = 2.5; }, "not above 0 and the point before"},
        {"a value that is no number", [](ReweightedPoint& p) { p.susceptibility.value = NAN; }, "no run can give"},
        {"a negative error", [](ReweightedPoint& p) { p.energy.error = -1e-3; }, "no run can give"},
        {"|m| above 1", [](ReweightedPoint& p) { p.absMagnetisation.value = 1.5; }, "outside 0 ... 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChainsPiece bad = piece;
        c.change(bad.chains[1].reweighted[0]);
        ChainsPiece kept = read;
        EXPECT_FALSE(ReadChainsFileText(ChainsFileText(bad), kept, error));
        EXPECT_NE(error.find("line 3, start 2"), std::string::npos) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}
}  // namespace
