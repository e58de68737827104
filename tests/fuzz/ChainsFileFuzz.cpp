// Fuzz target for the chains file's reader, the one part of ising-batch that
// reads another program's (or a person's) file: whatever the bytes, reading
// them must end in an answer, never in a crash, a hang or undefined
// behaviour; a text it takes must be exactly one that the writer writes;
// and what it takes must go through the merge and the summary table
// unharmed, never showing nan or inf. A scan's file (format 4) goes to its
// own reader and through the scan's merge and table. Built with libFuzzer (ISING_FUZZ) and, to replay kept cases, in
// every build (RunFuzzCases.cpp).
#include "ChainsFile.h"
#include "EnsembleMerge.h"
#include "ScanTable.h"
#include "SummaryTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Whether printf's nan or inf is in the text: what the summary never
// shows, whatever a chains file it has taken says.
bool NotANumberIn(const std::string& text)
{
    return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}
// A scan's file: read strictly, written back the same, merged (partial)
// and tabled without nan or inf, the points without Starts left out.
void FuzzScan(const std::string& text)
{
    ScanChainsPiece scan;
    std::string error;
    if (!ReadScanChainsFileText(text, scan, error)) {
        if (error.empty())
            std::abort();
        return;
    }
    if (ScanChainsFileText(scan) != text)
        std::abort();
    MergedScan merged;
    if (!MergeScanPieces({{"fuzzed", scan}}, merged, error, true))
        return;
    bool whole = true;
    for (const ScanPointChains& point : scan.points)
        whole = whole && point.firstStart == 1 && point.LastStart() == scan.total;
    if (whole != merged.missing.empty() || merged.chains.size() != scan.points.size())
        std::abort();
    std::vector<ScanPoint> points;
    for (size_t p = 0; p < merged.chains.size(); ++p) {
        if (merged.chains[p].empty())
            continue;
        const std::vector<SummaryRow> rows = CombineChains(merged.chains[p], merged.points[p].Model());
        NoticesExplained explained;
        for (const std::string& notice : SummarisedNotices(rows, explained))
            if (NotANumberIn(notice))
                std::abort();
        points.push_back({{scan.PointName(p)}, rows});
    }
    if (!points.empty()) {
        const std::string table = FormatScanCsv({"point"}, points);
        if (table.empty() || NotANumberIn(table))
            std::abort();
    }
}
}  // namespace

// libFuzzer's entry point, called by name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (IsScanChainsText(text)) {
        FuzzScan(text);
        return 0;
    }
    ChainsPiece piece;
    if (!ReadChainsFileText(text, piece, error)) {
        if (error.empty())   // a refusal always says why
            std::abort();
        return 0;
    }
    if (ChainsFileText(piece) != text)   // nothing but the writer's own form is read
        std::abort();
    MergedEnsemble merged;
    // Partial, so that a piece from the middle of its ensemble goes on to
    // the summary too; it must say what is missing.
    if (MergeChainsPieces({{"fuzzed", piece}}, merged, error, true)) {
        if ((piece.firstStart > 1 || piece.Total() > piece.LastStart()) == merged.missing.empty())
            std::abort();
        const std::vector<SummaryRow> rows = CombineChains(merged.chains, merged.settings.Model());
        const std::string table = FormatSummaryCsv(rows);
        if (table.empty() || NotANumberIn(table))
            std::abort();
        NoticesExplained explained;
        for (const std::string& notice : SummarisedNotices(rows, explained))
            if (NotANumberIn(notice))
                std::abort();
        DiscardNotice(merged.chains);
    }
    return 0;
}
