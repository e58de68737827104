// The run's settings as both programs read them: values, lists and ranges
// of temperatures, and the one message for each kind of bad text.
#include "RunSettings.h"
#include "ValueList.h"

#include "RunControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {
// Tc = 2 / ln(1 + sqrt 2), as the exact solution gives it.
const double Tc = 2.0 / std::log1p(std::sqrt(2.0));

// Lists and ranges may be mixed, and a range includes TO only when it falls on the grid. The last
// case, 0.25 to 0.5 by 0.125, shows that exponents are read in all three parts.
TEST(RunSettingsTest, TemperatureListsAndRangesGiveTheTemperaturesAsTyped)
{
    // The expected values are the doubles of the decimals a user would type
    // for each point of the grid.
    const struct {
        const char* text;
        std::vector<double> expected;
    } cases[] = {
        {"2.4", {2.4}},
        {"2.0,2.2,2.4", {2.0, 2.2, 2.4}},
        {"1.5:4:0.25", {1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 3.25, 3.5, 3.75, 4.0}},
        {"2:2.6:0.1", {2.0, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6}},          // 2 + 3 * 0.1 is not 2.3
        {"0.1:0.3:0.1", {0.1, 0.2, 0.3}},                            // 0.1 + 2 * 0.1 > 0.3 by an ulp
        {"1:2:0.3", {1.0, 1.3, 1.6, 1.9}},                           // 2 is off the grid
        {"3:3:1", {3.0}},
        {"1.5:2:0.25,2.3,3", {1.5, 1.75, 2.0, 2.3, 3.0}},
        {"25e-2:5e-1:125e-3", {0.25, 0.375, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<double> temperatures;
        std::string error;
        ASSERT_TRUE(ReadTemperatureList("--temperature", c.text, temperatures, error)) << error;
        // Compared without a tolerance, so a value one ulp away from the typed decimal fails.
        EXPECT_EQ(temperatures, c.expected);
    }
}

// A part with a colon gets the range message, any other the number message. The bad part is
// quoted, followed by the whole list when there is more than one part.
TEST(RunSettingsTest, BadTemperatureListsAreRefusedWithOneMessage)
{
    const std::string range = "option '--temperature' wants a range FROM:TO:STEP of numbers from 1e-150 up with FROM <= TO, not ";
    const std::string number = "option '--temperature' wants a finite number from 1e-150 up, not ";
    // The limit counts values and not parts: 1:1000:0.5 would give 1999, and 500 + 500 + 1 makes
    // 1001. Repeats are found by value, so 2.30 matches the 2.3 of the range and is named in its
    // short form.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", number + "''"},
        {"nan", number + "'nan'"},
        {"2.0,,2.4", number + "'' in '2.0,,2.4'"},
        {"2.0,", number + "'' in '2.0,'"},
        {"2.0;2.2", number + "'2.0;2.2'"},
        {"2,-1", number + "'-1' in '2,-1'"},
        {"4:1.5:0.25", range + "'4:1.5:0.25'"},
        {"1.5:4", range + "'1.5:4'"},
        {"1.5:4:0", range + "'1.5:4:0'"},
        {"1.5:4:0.25:1", range + "'1.5:4:0.25:1'"},
        {"1.5::0.25", range + "'1.5::0.25'"},
        {"2,1:x:1", range + "'1:x:1' in '2,1:x:1'"},
        {"1:1000:0.5", "option '--temperature' gives more than 1000 temperatures"},
        {"1:500:1,501:1000:1,1001", "option '--temperature' gives more than 1000 temperatures"},
        // A temperature twice, however written: the first repeat is named.
        {"2.4,2.4", "option '--temperature' gives temperature 2.4 twice in '2.4,2.4'"},
        {"1:3:0.1,1:3:0.1", "option '--temperature' gives temperature 1 twice in '1:3:0.1,1:3:0.1'"},
        {"2:2.6:0.1,2.30", "option '--temperature' gives temperature 2.3 twice in '2:2.6:0.1,2.30'"},
        {"3,2,1:2:0.5", "option '--temperature' gives temperature 2 twice in '3,2,1:2:0.5'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with a value no case contains, so a list that was cleared or partly filled before
        // the error shows up.
        std::vector<double> temperatures = {9.0};
        std::string error;
        EXPECT_FALSE(ReadTemperatureList("--temperature", c.text, temperatures, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(temperatures, std::vector<double>{9.0});   // left as it was
    }
    std::vector<double> most;
    std::string error;
    // Exactly 1000 values are still accepted, which fixes the limit from the other side.
    EXPECT_TRUE(ReadTemperatureList("--temperature", "1:1000:1", most, error)) << error;
    EXPECT_EQ(most.size(), MaxListValues);
}

TEST(RunSettingsTest, SeedsStartKindsAndNumbersHaveTheirRangesAndMessages)
{
    int32_t seed = 0;
    std::string error;
    // 0 and 2147483647 lie just outside the range at either end; the twenty nines do not even fit
    // 64 bits and must be refused, not wrapped or cut off.
    for (const char* bad : {"0", "2147483647", "-1", "+5", " 5", "5x", "", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ReadSeed("--seed", bad, seed, error));
        EXPECT_EQ(error, "option '--seed' wants a whole number 1 ... 2147483646, not '" + std::string(bad) + "'");
    }
    ASSERT_TRUE(ReadSeed("--seed", "2147483646", seed, error));
    EXPECT_EQ(seed, LargestRunSeed);
    long count = 0;
    // With the largest long as upper limit the message says "at least 1" instead of giving a range
    // up to a huge number.
    EXPECT_FALSE(ReadWholeNumber("--every", "0", 1, std::numeric_limits<long>::max(), count, error));
    EXPECT_EQ(error, "option '--every' wants a whole number at least 1, not '0'");

    StartChoice choice = StartChoice::Hot;
    EXPECT_FALSE(ReadStartChoice("--start", "warm\n", choice, error));
    // The newline in the input is shown as a backslash and an n, so the message stays on one line.
    EXPECT_EQ(error, "option '--start' wants hot, cold or auto, not 'warm\\n'");
    const struct {
        const char* text;
        StartChoice choice;
    } choices[] = {{"hot", StartChoice::Hot}, {"cold", StartChoice::Cold}, {"auto", StartChoice::Auto}};
    for (const auto& c : choices) {
        ASSERT_TRUE(ReadStartChoice("--start", c.text, choice, error)) << c.text;
        EXPECT_EQ(choice, c.choice) << c.text;
    }

    // auto: cold below Tc, hot from it on; the others whatever the temperature.
    EXPECT_EQ(StartKindAt(StartChoice::Auto, std::nextafter(Tc, 0.0)), StartKind::Cold);
    // With the check above, this fixes the change to a single double: the largest value below Tc
    // is cold, Tc itself is hot.
    EXPECT_EQ(StartKindAt(StartChoice::Auto, Tc), StartKind::Hot);
    EXPECT_EQ(StartKindAt(StartChoice::Auto, 2.4), StartKind::Hot);
    EXPECT_EQ(StartKindAt(StartChoice::Hot, 1.0), StartKind::Hot);
    EXPECT_EQ(StartKindAt(StartChoice::Cold, 4.0), StartKind::Cold);
}

// Two properties are checked for each value: strtod gives back the same double, and the text is no
// longer than the shortest that %g finds.
TEST(RunSettingsTest, ShortestDecimalReadsBackExactlyAndNoShorterTextDoes)
{
    EXPECT_EQ(ShortestDecimal(2.4), "2.4");
    EXPECT_EQ(ShortestDecimal(3.0), "3");
    EXPECT_EQ(ShortestDecimal(2.5), "2.5");
    // 0.1 + 0.2 needs all 17 digits, 0.30000000000000004, and 5e-324 is the smallest double above
    // 0. The others cover whole numbers, long fractions and large exponents.
    for (const double value : {2.4, 1.8, 0.1 + 0.2, Tc, 1.0 / 3.0, 1e-5, 123456.789, 4.0, 1e300, 5e-324}) {
        SCOPED_TRACE(value);
        const std::string text = ShortestDecimal(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        // No shorter text reads back: not %g with the fewest digits that do.
        std::string fewest;
        // Tries one digit more each time until the text reads back. The loop ends by 17 digits at
        // the latest, which are enough for any finite double.
        for (int digits = 1; fewest.empty(); ++digits) {
            char candidate[64];
            std::snprintf(candidate, sizeof candidate, "%.*g", digits, value);
            if (std::strtod(candidate, nullptr) == value)
                fewest = candidate;
        }
        // At most as long, not equal: %g writes 1e-05 where 1e-5 is enough, so the function may do
        // better.
        EXPECT_LE(text.size(), fewest.size()) << text << " against " << fewest;
    }
}
}  // namespace
