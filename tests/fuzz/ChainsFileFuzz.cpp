// Fuzz target for the chains file's reader, the one part of ising-batch that
// reads another program's (or a person's) file: whatever the bytes, reading
// them must end in an answer, never in a crash, a hang or undefined
// behaviour; a text it takes must be exactly one that the writer writes;
// and what it takes must go through the merge and the summary table
// unharmed, never showing nan or inf. Built with libFuzzer (ISING_FUZZ) and, to replay kept cases, in
// every build (RunFuzzCases.cpp).
#include "ChainsFile.h"
#include "EnsembleMerge.h"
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
}  // namespace

// libFuzzer's entry point, called by name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ChainsPiece piece;
    std::string error;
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
        for (const std::string& notice : SummaryNotices(rows))
            if (NotANumberIn(notice))
                std::abort();
        DiscardNotice(merged.chains);
    }
    return 0;
}
