// The notices of a run's untrusted rows as stderr gets them: a line for each
// note a point has, naming its rows, and each note's explanation once in the
// whole run. Pure functions of the rows: no process-wide state to reset.
#include "SummaryTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A point's rows in table order with these notes, each with sweeps kept
// sweeps and the lengths in tau the real rows need.
std::vector<SummaryRow> RowsWithNotes(const std::vector<SummaryNote>& notes, size_t sweeps = 900)
{
    const SummaryObservable order[] = {SummaryObservable::Energy,       SummaryObservable::AbsMagnetisation,
                                       SummaryObservable::MagnetisationSquared, SummaryObservable::SpecificHeat,
                                       SummaryObservable::Susceptibility, SummaryObservable::Acceptance};
    std::vector<SummaryRow> rows;
    for (size_t n = 0; n < notes.size(); ++n) {
        SummaryRow row;
        row.observable = order[n];
        row.estimate.count = sweeps;
        const bool fluctuation =
            order[n] == SummaryObservable::SpecificHeat || order[n] == SummaryObservable::Susceptibility;
        row.estimate.lengthNeededInTau = fluctuation ? DerivedReliableLengthInTau : ReliableLengthInTau;
        row.note = notes[n];
        rows.push_back(row);
    }
    return rows;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Which lines a point gets, and that the first of each kind alone explains.
TEST(SummaryNoticesTest, OneLinePerNoteNamingItsRowsInTableOrder)
{
    const SummaryNote N = SummaryNote::None, S = SummaryNote::Short, D = SummaryNote::Drift, K = SummaryNote::Stuck;
    struct Case {
        const char* name;
        std::vector<SummaryNote> notes;
        std::vector<std::string> heads;   // each line up to its explanation
    };
    const Case cases[] = {
        {"trusted", {N, N, N}, {}},
        {"one short", {N, S, N}, {"short (abs_magnetisation)"}},
        {"short and drift mixed", {S, D, S, N, D}, {"short (energy, magnetisation_squared)",
                                                    "drift (abs_magnetisation, susceptibility)"}},
        {"every row stuck", {K, K, K, K, K, K},
         {"stuck (energy, abs_magnetisation, magnetisation_squared, specific_heat, susceptibility, acceptance)"}},
        {"stuck before short in the rows", {K, S}, {"short (abs_magnetisation)", "stuck (energy)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticesExplained explained;
        const std::vector<SummaryRow> rows = RowsWithNotes(c.notes);
        const std::vector<std::string> first = SummarisedNotices(rows, explained);
        ASSERT_EQ(first.size(), c.heads.size()) << Joined(first);
        for (size_t n = 0; n < first.size(); ++n) {
            EXPECT_EQ(first[n].rfind(c.heads[n] + ": ", 0), 0u) << first[n];
            EXPECT_GT(first[n].size(), c.heads[n].size() + 40) << first[n];   // an explanation follows
        }
        // The same point again: the same heads, nothing explained twice.
        EXPECT_EQ(SummarisedNotices(rows, explained), c.heads);
    }
}

// What each kind's explanation says: the short note the sweeps kept and
// the lengths in tau asked for, from the rows and the rules' constants.
TEST(SummaryNoticesTest, EachExplanationSaysWhyAndWhatToDo)
{
    struct Case {
        SummaryNote note;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {SummaryNote::Short, {"each Start's 777 sweeps after the discarded ones", "fewer than 50 of the row's tau",
                              "(100 for specific_heat, susceptibility)", "20 of the slowest mode's", "run longer"}},
        {SummaryNote::Drift, {"disagree beyond their errors", "discard more sweeps or run longer"}},
        {SummaryNote::Stuck, {"striped state of a hot start", "--start cold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SummaryNoteName(c.note));
        NoticesExplained explained;
        const std::vector<SummaryNote> notes(5, c.note);
        const std::vector<std::string> lines = SummarisedNotices(RowsWithNotes(notes, 777), explained);
        ASSERT_EQ(lines.size(), 1u) << Joined(lines);
        for (const std::string& phrase : c.says)
            EXPECT_NE(lines[0].find(phrase), std::string::npos) << phrase << " in " << lines[0];
    }
}

// Over the points of a scan one record of what was explained: each kind's
// explanation with its first line only, wherever that falls.
TEST(SummaryNoticesTest, AScanExplainsEachKindOnceAtItsFirstLine)
{
    const SummaryNote N = SummaryNote::None, S = SummaryNote::Short, K = SummaryNote::Stuck;
    const std::vector<std::vector<SummaryNote>> points = {{N, N}, {S, S}, {K, S, N, S}, {S, N}, {K, K}};
    NoticesExplained explained;
    std::vector<std::string> explainedLines;
    size_t lines = 0;
    for (size_t p = 0; p < points.size(); ++p)
        for (const std::string& line : SummarisedNotices(RowsWithNotes(points[p]), explained)) {
            ++lines;
            if (line.find("): ") != std::string::npos)   // the head goes on with an explanation
                explainedLines.push_back(std::to_string(p) + " " + line.substr(0, line.find(" (")));
        }
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(explainedLines, (std::vector<std::string>{"1 short", "2 stuck"}));
}
}  // namespace
