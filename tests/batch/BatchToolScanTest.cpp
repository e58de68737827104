// Temperature scans: one table with a row per temperature, each row holding
// exactly what that temperature's own summary prints, the same for every
// --jobs; bad scans refused before any work.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
// A CSV table's lines after the header, by the first field, each as a map
// from column name to cell.
std::map<std::string, std::map<std::string, std::string>> TableByFirstColumn(const std::string& out)
{
    std::map<std::string, std::map<std::string, std::string>> table;
    const std::vector<std::string> lines = Lines(out);
    if (lines.empty())
        return table;
    const std::vector<std::string> header = Fields(lines[0]);
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::vector<std::string> cells = Fields(lines[n]);
        for (size_t c = 0; c < header.size() && c < cells.size(); ++c)
            table[cells[0]][header[c]] = cells[c];
    }
    return table;
}

// A scan across Tc without --start begins each temperature auto: no
// striped hot start below Tc, and the bytes of --start auto; a start given
// still holds.
TEST_F(BatchToolTest, ScanAcrossTcStartsAutoUnlessToldOtherwise)
{
    const std::vector<std::string> scan = {"--summary", "--temperature", "1.5:3.5:0.1", "--size", "16",
                                           "--sweeps", "300", "--jobs", "2"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = scan;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const Outcome plain = Run(scan);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(Lines(plain.out).size(), 22u) << plain.out;
    EXPECT_EQ(plain.out.find("stuck"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.err.find("stuck"), std::string::npos) << plain.err;
    const Outcome automatic = Run(with({"--start", "auto"}));
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(plain.out, automatic.out);
    EXPECT_EQ(plain.err, automatic.err);
    // Hot below Tc: some 16 x 16 Start stays striped within 300 sweeps.
    const Outcome hot = Run(with({"--start", "hot"}));
    ASSERT_EQ(hot.status, 0) << hot.err;
    EXPECT_NE(hot.out.find("stuck"), std::string::npos) << hot.out;
    EXPECT_NE(hot.out, plain.out);
}

// A scan with a note on nearly every row: stderr has one line for each
// temperature and note, naming rows that have that note in the table, and
// each note's explanation once, on its first line.
TEST_F(BatchToolTest, AScansNoticesAreOneLineForEachTemperatureAndNote)
{
    const Outcome scan = Run({"--summary", "--temperature", "1.5:3.5:0.1", "--size", "16", "--sweeps", "300",
                              "--start", "hot", "--jobs", "2"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const auto table = TableByFirstColumn(scan.out);
    ASSERT_EQ(table.size(), 21u) << scan.out;
    const std::string prefix = "ising-batch: at temperature ";
    std::map<std::string, int> explained;   // by note
    std::map<std::string, int> seen;        // by "T note"
    const std::vector<std::string> lines = Lines(scan.err);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        ASSERT_EQ(line.rfind(prefix, 0), 0u);
        const size_t colon = line.find(": ", prefix.size());
        const size_t open = line.find(" (", colon);
        const size_t close = line.find(')', open);
        ASSERT_TRUE(colon != std::string::npos && open != std::string::npos && close != std::string::npos);
        const std::string temperature = line.substr(prefix.size(), colon - prefix.size());
        const std::string note = line.substr(colon + 2, open - colon - 2);
        ++seen[temperature + " " + note];
        // After the rows: the length a short point needs, then the
        // explanation, the first time only.
        std::string rest = line.substr(close + 1);
        const std::string needing = ", each Start needing ";
        if (rest.rfind(needing, 0) == 0) {
            EXPECT_EQ(note, "short");
            const std::string sweeps = " sweeps or more after the discarded ones";
            const size_t end = rest.find(sweeps);
            ASSERT_NE(end, std::string::npos);
            rest = rest.substr(end + sweeps.size());
        }
        if (!rest.empty()) {
            EXPECT_EQ(rest.substr(0, 2), ": ");
            ++explained[note];
        }
        ASSERT_EQ(table.count(temperature), 1u);
        std::string names = line.substr(open + 2, close - open - 2) + ", ";
        for (size_t at = 0, comma; (comma = names.find(", ", at)) != std::string::npos; at = comma + 2)
            EXPECT_EQ(table.at(temperature).at(names.substr(at, comma - at) + "_note"), note) << names.substr(at, comma - at);
    }
    EXPECT_GE(lines.size(), 21u);   // a note at every temperature of so short a scan
    for (const auto& [pair, count] : seen)
        EXPECT_EQ(count, 1) << pair;
    // Every drift or stuck cell has its line; short cells may also be rows
    // that merely have no error to print.
    for (const auto& [temperature, cells] : table) {
        for (const auto& [column, cell] : cells) {
            if (cell == "stuck" || cell == "drift") {
                EXPECT_EQ(seen.count(temperature + " " + cell), 1u) << temperature << " " << column;
            }
        }
    }
    EXPECT_EQ(explained["short"], 1) << scan.err;
    EXPECT_EQ(explained["stuck"], 1) << scan.err;   // hot at 1.5 ... 2.2: some Start is striped
    for (const auto& [note, count] : explained)
        EXPECT_EQ(count, 1) << note;
}

TEST_F(BatchToolTest, ScanRowsHoldEachTemperaturesOwnSummaryForEveryJobs)
{
    const std::vector<std::string> common = {"--summary", "--sweeps", "200", "--starts", "2", "--seed", "11"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // 1.8 and 2.2 lie below Tc (auto: cold), 2.6 above (hot).
    const Outcome scan = Run(with({"--temperature", "1.8:2.6:0.4", "--start", "auto", "--jobs", "4"}));
    ASSERT_EQ(scan.status, 0) << scan.err;
    const Outcome alone = Run(with({"--temperature", "1.8:2.6:0.4", "--start", "auto", "--jobs", "1"}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(scan.out, alone.out);
    EXPECT_EQ(scan.err, alone.err);

    const auto rows = TableByFirstColumn(scan.out);
    const std::vector<std::string> lines = Lines(scan.out);
    ASSERT_EQ(lines.size(), 4u) << scan.out;
    const struct {
        const char* temperature;   // as the scan's first column shows it
        const char* start;
    } points[] = {{"1.8", "cold"}, {"2.2", "cold"}, {"2.6", "hot"}};
    for (const auto& point : points) {
        SCOPED_TRACE(point.temperature);
        const Outcome single = Run(with({"--temperature", point.temperature, "--start", point.start, "--jobs", "1"}));
        ASSERT_EQ(single.status, 0) << single.err;
        ASSERT_EQ(rows.count(point.temperature), 1u) << scan.out;
        const std::map<std::string, std::string>& row = rows.at(point.temperature);
        const auto observables = TableByFirstColumn(single.out);
        // The header: temperature, then four columns for each of the single
        // table's observables in its order.
        std::string header = "temperature";
        for (size_t n = 1; n < Lines(single.out).size(); ++n) {
            const std::string name = Fields(Lines(single.out)[n])[0];
            header += "," + name + "," + name + "_error," + name + "_exact," + name + "_note";
        }
        EXPECT_EQ(lines[0], header);
        for (const auto& [name, cells] : observables) {
            SCOPED_TRACE(name);
            EXPECT_EQ(row.at(name), cells.at("mean"));
            EXPECT_EQ(row.at(name + "_error"), cells.at("error"));
            EXPECT_EQ(row.at(name + "_exact"), cells.at("exact"));
            // A note where the single run flags the row as too short.
            const bool flagged = cells.count("note") ? !cells.at("note").empty()
                                                     : single.err.find(" " + name + ",") != std::string::npos ||
                                                           single.err.find(" " + name + " (") != std::string::npos;
            EXPECT_EQ(!row.at(name + "_note").empty(), flagged) << single.err;
        }
    }
}

TEST_F(BatchToolTest, BadScansAreRefusedWithOneMessageBeforeAnyWork)
{
    const struct {
        std::vector<std::string> arguments;
        std::string message;   // stderr after "ising-batch: ", before " (see --help)"
    } cases[] = {
        {{"--temperature", "2,3"}, "option '--temperature' with several temperatures needs --summary"},
        {{"--summary", "--temperature", "2,3", "--snapshot", "end.png"},
         "option '--snapshot' takes a single temperature, not a scan"},
        {{"--summary", "--temperature", "2,3", "--frames", "frames"},
         "option '--frames' takes a single temperature, not a scan"},
        {{"--summary", "--temperature", "2,3", "--piece", "0/2"},
         "option '--piece' in a scan needs --chains: the share's chains file is what it gives, for --merge"},
        {{"--summary", "--temperature", "2,,3"},
         "option '--temperature' wants a finite number from 1e-150 up, not '' in '2,,3'"},
        {{"--summary", "--temperature", "3:2:0.5"},
         "option '--temperature' wants a range FROM:TO:STEP of numbers from 1e-150 up with FROM <= TO, not '3:2:0.5'"},
        {{"--summary", "--temperature", "1:2:0"},
         "option '--temperature' wants a range FROM:TO:STEP of numbers from 1e-150 up with FROM <= TO, not '1:2:0'"},
        {{"--summary", "--temperature", "0.001:10:0.001"}, "option '--temperature' gives more than 1000 temperatures"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments)
            if (argument == "end.png" || argument == "frames" || argument == "chains")
                argument = folder_ + "/" + argument;
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "ising-batch: " + c.message + " (see --help)\n");
        EXPECT_TRUE(FolderEntries().empty());
    }
}
}  // namespace
