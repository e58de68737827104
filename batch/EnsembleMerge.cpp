/*
 * Joins the pieces held by several chains files into whole ensembles. MergeOne does the work for
 * one ensemble: it compares settings, sorts the pieces by seed and first Start, walks them for
 * gaps, overlaps and repeated Starts, and then strings their chains together. MergeChainsPieces
 * calls it once; MergeScanPieces calls it for each scan point with Starts, after recasting them as
 * one-point pieces. Pieces that contradict each other are refused, while Starts that no piece
 * holds are collected apart and refused only when the caller has not asked for a partial merge.
 */
#include "EnsembleMerge.h"

#include "BatchOptions.h"
#include "PathParts.h"
#include "RunSettings.h"
#include "ShownText.h"
#include "StartDraws.h"

#include <algorithm>

namespace {
std::string DiscardText(const EnsembleSettings& s)
{
    return s.discardAuto ? "auto" : std::to_string(s.discard);
}

// Empty if the settings agree, the seed aside; else what differs, as
// "sweeps 100 and 200". Pieces of one seed whose identities differ
// (EnsembleIdentity, the hash of these settings and the seed) differ here.
std::string Difference(const EnsembleSettings& a, const EnsembleSettings& b)
{
    if (a.side != b.side)
        return "size " + std::to_string(a.side) + " and " + std::to_string(b.side);
    // Compared exactly, with no tolerance, because the files carry temperature and field to the
    // bit.
    if (a.temperature != b.temperature)
        return "temperature " + ShortestDecimal(a.temperature) + " and " + ShortestDecimal(b.temperature);
    if (a.field != b.field)
        return "field " + ShortestDecimal(a.field) + " and " + ShortestDecimal(b.field);
    if (a.update != b.update)
        return std::string("update ") + UpdateRuleName(a.update) + " and " + UpdateRuleName(b.update);
    if (a.start != b.start)
        return std::string("start ") + StartKindName(a.start) + " and " + StartKindName(b.start);
    if (a.sweeps != b.sweeps)
        return "sweeps " + std::to_string(a.sweeps) + " and " + std::to_string(b.sweeps);
    // Both fields count: an automatic discard is stored with discard 0, so the number alone would
    // not tell "auto" from a plain 0.
    if (a.discard != b.discard || a.discardAuto != b.discardAuto)
        return "discard " + DiscardText(a) + " and " + DiscardText(b);
    return "";
}

std::string Both(const NamedPiece& a, const NamedPiece& b)
{
    return "chains files " + Shown(a.name) + " and " + Shown(b.name);
}

std::string StartsText(long first, long last)
{
    return first == last ? "start " + std::to_string(first)
                         : "starts " + std::to_string(first) + " ... " + std::to_string(last);
}

// Starts first ... last of a seed that no piece holds, and the words that
// say where they would be.
struct Missing {
    // Both ends are included, so a single missing Start has first equal to last.
    long first, last;
    int32_t seed;
    std::string where;
};

std::string MissingText(const Missing& m)
{
    return StartsText(m.first, m.last) + " of seed " + std::to_string(m.seed) +
           (m.first == m.last ? " is" : " are") + " in none of the chains files (" + m.where + ")";
}

// The merge of one ensemble's pieces, the Starts missing left in missing
// (and not refused: the caller decides).
bool MergeOne(std::vector<NamedPiece> pieces, MergedEnsemble& merged, std::vector<Missing>& missing,
              std::string& error)
{
    // Comparing each piece with the first is enough, as agreement with it makes them agree with
    // one another. The list must not be empty.
    for (const NamedPiece& piece : pieces) {
        const std::string difference = Difference(pieces.front().piece.settings, piece.piece.settings);
        if (!difference.empty()) {
            error = Both(pieces.front(), piece) + " are pieces of different ensembles: " + difference;
            return false;
        }
    }
    // Afterwards the pieces of a seed stand together in Start order, so gaps and overlaps show up
    // between neighbours.
    std::stable_sort(pieces.begin(), pieces.end(), [](const NamedPiece& a, const NamedPiece& b) {
        if (a.piece.settings.seed != b.piece.settings.seed)
            return a.piece.settings.seed < b.piece.settings.seed;
        return a.piece.firstStart < b.piece.firstStart;
    });
    // One number serves all the pieces, since their sweeps and side have just been found equal.
    const long distinct = DistinctStarts(pieces.front().piece.settings.sweeps, pieces.front().piece.settings.side);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const ChainsPiece& piece = pieces[k].piece;
        const std::string seed = " of seed " + std::to_string(piece.settings.seed);
        const bool firstOfSeed = k == 0 || pieces[k - 1].piece.settings.seed != piece.settings.seed;
        if (firstOfSeed && piece.firstStart > 1)
            missing.push_back({1, piece.firstStart - 1, piece.settings.seed,
                               Shown(pieces[k].name) + ", the first, begins with start " +
                                   std::to_string(piece.firstStart)});
        if (!firstOfSeed) {
            const NamedPiece& before = pieces[k - 1];
            // Looking at the neighbour is enough, for the pieces before it have already been found
            // to end before it begins. Starts 1 ... 4 followed by 4 ... 6 are refused for start 4.
            if (piece.firstStart <= before.piece.LastStart()) {
                error = Both(before, pieces[k]) + " both hold start " + std::to_string(piece.firstStart) + seed;
                return false;
            }
            // Starts 1 ... 2 followed by 5 ... 6 leave 3 ... 4 missing.
            if (piece.firstStart > before.piece.LastStart() + 1)
                missing.push_back({before.piece.LastStart() + 1, piece.firstStart - 1, piece.settings.seed,
                                   Shown(before.name) + " ends with start " +
                                       std::to_string(before.piece.LastStart()) + ", " + Shown(pieces[k].name) +
                                       " begins with start " + std::to_string(piece.firstStart)});
        }
        if (piece.LastStart() > distinct) {
            // The first Start of this piece that repeats an earlier one. With 10 different Starts,
            // a piece of 8 ... 12 gives max(8, 11) = 11, which is the same as start (11 - 1) % 10
            // + 1 = 1.
            const long repeating = std::max(piece.firstStart, distinct + 1);
            error = "chains file " + Shown(pieces[k].name) + " holds start " + std::to_string(repeating) + seed +
                    ", the same as start " + std::to_string((repeating - 1) % distinct + 1) + ": --sweeps " +
                    std::to_string(piece.settings.sweeps) + " gives only " + std::to_string(distinct) +
                    (distinct == 1 ? " different Start" : " different Starts");
            return false;
        }
        const bool lastOfSeed = k + 1 == pieces.size() || pieces[k + 1].piece.settings.seed != piece.settings.seed;
        if (lastOfSeed) {
            long total = 0;
            const NamedPiece* naming = nullptr;   // the piece that names the largest total
            // Goes back from piece k through the seed's pieces; j is lowered after the test
            // against 0, so it begins at k and cannot wrap. Pieces of one seed may name different
            // totals, and the largest counts.
            for (size_t j = k + 1; j-- > 0 && pieces[j].piece.settings.seed == piece.settings.seed;)
                if (pieces[j].piece.Total() > total) {
                    total = pieces[j].piece.Total();
                    naming = &pieces[j];
                }
            // Here naming is set: with Starts numbered from 1 LastStart() is at least 0, so a
            // larger total was found in some piece. A last piece ending at 2 with a total of 4
            // leaves 3 ... 4 missing.
            if (total > piece.LastStart())
                missing.push_back({piece.LastStart() + 1, total, piece.settings.seed,
                                   Shown(pieces[k].name) + ", the last, ends with start " +
                                       std::to_string(piece.LastStart()) + " of the " + std::to_string(total) +
                                       " Starts " + Shown(naming->name) + " names"});
        }
    }
    // After the sort the front piece has the lowest seed, which becomes the merged one's. Up to
    // here merged is untouched, so a refusal above leaves it as it was.
    merged.settings = pieces.front().piece.settings;
    merged.chains.clear();
    for (const NamedPiece& piece : pieces)
        merged.chains.insert(merged.chains.end(), piece.piece.chains.begin(), piece.piece.chains.end());
    merged.missing.clear();
    return true;
}

// Empty if the scans agree but for the seed; else what differs first.
std::string ScanDifference(const ScanChainsPiece& a, const ScanChainsPiece& b)
{
    // Comes first because the loop below uses one index for the points of both scans.
    if (a.points.size() != b.points.size())
        return std::to_string(a.points.size()) + " and " + std::to_string(b.points.size()) + " points";
    // The total is no part of EnsembleSettings, so Difference would not notice it.
    if (a.total != b.total)
        return "total " + std::to_string(a.total) + " and " + std::to_string(b.total) + " Starts";
    for (size_t p = 0; p < a.points.size(); ++p) {
        EnsembleSettings sa = a.SettingsAt(p), sb = b.SettingsAt(p);
        sb.seed = sa.seed;
        if (const std::string difference = Difference(sa, sb); !difference.empty())
            return "point " + std::to_string(p + 1) + ", " + difference;
    }
    return "";
}
}  // namespace

// The pieces are taken by value because MergeOne sorts them. When missing Starts are refused,
// merged already holds the joined chains, so callers must go by the return value.
bool MergeChainsPieces(std::vector<NamedPiece> pieces, MergedEnsemble& merged, std::string& error, bool partial)
{
    std::vector<Missing> missing;
    if (!MergeOne(std::move(pieces), merged, missing, error))
        return false;
    if (!missing.empty() && !partial) {
        // Only the first gap is named here; a partial merge lists them all.
        error = MissingText(missing.front());
        return false;
    }
    for (const Missing& m : missing)
        merged.missing += (merged.missing.empty() ? "incomplete ensemble: " : "; ") + MissingText(m);
    return true;
}

bool MergeScanPieces(const std::vector<NamedScanPiece>& pieces, MergedScan& merged, std::string& error, bool partial)
{
    // The list must not be empty: the first piece is the one the others are compared with, and it
    // supplies the points, total and table layout.
    const ScanChainsPiece& first = pieces.front().piece;
    for (const NamedScanPiece& piece : pieces)
        if (const std::string difference = ScanDifference(first, piece.piece); !difference.empty()) {
            error = "chains files " + Shown(pieces.front().name) + " and " + Shown(piece.name) +
                    " are pieces of different scans: " + difference;
            return false;
        }
    std::vector<int32_t> seeds;
    for (const NamedScanPiece& piece : pieces)
        if (std::find(seeds.begin(), seeds.end(), piece.piece.seed) == seeds.end())
            seeds.push_back(piece.piece.seed);
    // Ascending seeds give the same order of notices whatever the order of the files, and put the
    // lowest seed in front.
    std::sort(seeds.begin(), seeds.end());
    // From here on a refusal leaves merged partly filled.
    merged = MergedScan{};
    std::string missingText;
    for (size_t p = 0; p < first.points.size(); ++p) {
        const std::string at = "at " + first.PointName(p) + ": ";
        std::vector<Missing> missing;
        std::vector<NamedPiece> held;
        for (const int32_t seed : seeds) {
            bool any = false;
            for (const NamedScanPiece& piece : pieces) {
                const ScanPointChains& point = piece.piece.points[p];
                // An empty point still says firstStart 1; handed to MergeOne, it would seem to
                // overlap a piece that does hold start 1.
                if (piece.piece.seed != seed || point.chains.empty())
                    continue;
                any = true;
                ChainsPiece one;
                one.settings = piece.piece.SettingsAt(p);
                one.firstStart = point.firstStart;
                one.total = piece.piece.total;
                one.chains = point.chains;
                held.push_back({piece.name, std::move(one)});
            }
            // MergeOne sees only seeds that have a piece, so a seed with no Start at this point is
            // noted here with its whole range, 1 ... total.
            if (!any)
                missing.push_back({1, first.total, seed, "no chains file holds a Start of the point"});
        }
        MergedEnsemble one;
        // MergeOne needs at least one piece. With none held it is skipped, and in a partial merge
        // the point stays in the result with no chains.
        if (!held.empty() && !MergeOne(std::move(held), one, missing, error)) {
            error = at + error;
            return false;
        }
        if (!missing.empty() && !partial) {
            error = at + MissingText(missing.front());
            return false;
        }
        for (const Missing& m : missing)
            missingText += (missingText.empty() ? "incomplete scan: " : "; ") + at + MissingText(m);
        merged.points.push_back(first.SettingsAt(p));
        // The first file need not have the lowest seed, so it is set here, in line with what
        // MergeOne does for a single ensemble.
        merged.points.back().seed = seeds.front();
        merged.chains.push_back(std::move(one.chains));
    }
    // All pieces have the same points by now, so the first one's layout holds for the merged scan.
    merged.sizeScan = first.SizeScan();
    merged.fieldScan = first.FieldScan();
    merged.missing = missingText;
    return true;
}

bool CheckMergeOutput(const std::vector<std::string>& paths, int outputDescriptor, std::string& error)
{
    // Only useful before the summary is written, since writing it would already have changed the
    // chains file.
    for (const std::string& path : paths)
        if (IsFileOf(path, outputDescriptor)) {
            error = "chains file " + Shown(path) + " is the file standard output writes to: the summary would "
                    "go into it";
            return false;
        }
    return true;
}
