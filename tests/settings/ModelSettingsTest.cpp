// The model's choices as both programs would read them (side, field,
// update rule, and lists of sides and fields), and the rules the two
// command lines share: what looks like an option, how Starts are named.
#include "LooksLikeOption.h"
#include "ModelSettings.h"
#include "StartsText.h"
#include "ValueList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// Each reader returns true and sets the value, or returns false, sets the message and leaves the
// value alone. The start values 7 and 9 are there to show the last part.
TEST(ModelSettingsTest, SidesFieldsAndRulesHaveTheirRangesAndMessages)
{
    std::string error;
    int side = 7;
    // 3 and 1025 lie just outside the range. "+16" and " 16" would pass strtol, so the reader has
    // to be stricter: digits only, with no sign, space, point or exponent.
    for (const char* bad : {"3", "1025", "0", "-16", "+16", "16.0", "1e2", " 16", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ReadLatticeSide("--size", bad, side, error));
        EXPECT_EQ(error, "option '--size' wants a whole number 4 ... 1024, not '" + std::string(bad) + "'");
        EXPECT_EQ(side, 7);   // left as it was
    }
    for (const int good : {MinLatticeSide, DefaultLatticeSide, MaxLatticeSide}) {
        ASSERT_TRUE(ReadLatticeSide("--size", std::to_string(good), side, error)) << error;
        EXPECT_EQ(side, good);
    }

    double field = 9;
    // Several of these would get through strtod: 1e999 as infinity, 0x1p1 as 2, and " 1" by
    // skipping the space. All must be refused with the same message.
    for (const char* bad : {"abc", "nan", "inf", "-inf", "1e999", "-1e999", "0x1p1", " 1", "1 ", "1,5", "", "--"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ReadField("--field", bad, field, error));
        EXPECT_EQ(error, "option '--field' wants a finite number, not '" + std::string(bad) + "'");
        EXPECT_EQ(field, 9);
    }
    const struct {
        const char* text;
        double value;
    } fields[] = {{"0", 0}, {"-0", 0}, {"0.25", 0.25}, {"-1.5", -1.5}, {"+2", 2}, {"3e-1", 0.3}, {"-.5", -0.5}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.text);
        ASSERT_TRUE(ReadField("--field", f.text, field, error)) << error;
        EXPECT_EQ(field, f.value);
        // -0 and 0 compare equal, so the check above cannot tell them apart; only the sign bit
        // shows that "-0" was read as plain 0.
        EXPECT_FALSE(std::signbit(field) && field == 0);   // -0 read as 0
    }

    const UpdateRule rules[] = {UpdateRule::HeatBath, UpdateRule::Wolff, UpdateRule::SwendsenWang};
    for (const UpdateRule rule : rules) {
        // Starts from a different rule than the one read, so a reader that returned true without
        // setting it would fail.
        UpdateRule read = rule == UpdateRule::HeatBath ? UpdateRule::Wolff : UpdateRule::HeatBath;
        ASSERT_TRUE(ReadUpdateRule("--update", UpdateRuleName(rule), read, error)) << UpdateRuleName(rule);
        EXPECT_EQ(read, rule);
        EXPECT_EQ(IsClusterRule(rule), rule != UpdateRule::HeatBath);
    }
    // The loop only shows that names read back to their rules; this fixes the text itself, as a
    // user types it.
    EXPECT_STREQ(UpdateRuleName(UpdateRule::SwendsenWang), "swendsen-wang");
    UpdateRule rule = UpdateRule::Wolff;
    EXPECT_FALSE(ReadUpdateRule("--update", "heat bath", rule, error));
    EXPECT_EQ(error, "option '--update' wants heat-bath, wolff or swendsen-wang, not 'heat bath'");
    EXPECT_EQ(rule, UpdateRule::Wolff);
}

// For fields the direction comes from FROM and TO, while STEP stays positive: 1:-1:0.5 counts
// down. Sides must run upward and may not repeat.
TEST(ModelSettingsTest, FieldListsRunEitherWayAndMayRepeatSideListsMayNot)
{
    const struct {
        const char* text;
        std::vector<double> expected;
    } fieldCases[] = {
        {"0.5", {0.5}},
        {"-1:1:0.5", {-1, -0.5, 0, 0.5, 1}},
        {"1:-1:0.5", {1, 0.5, 0, -0.5, -1}},
        {"0.3:0:0.1", {0.3, 0.2, 0.1, 0}},   // as typed, not 0.3 - 0.1 sums
        {"-1:1:1,0:-1:1", {-1, 0, 1, 0, -1}},   // a loop comes back to its fields
        {"0:1:0.4", {0, 0.4, 0.8}},
        {"2:2:1", {2}},
    };
    for (const auto& c : fieldCases) {
        SCOPED_TRACE(c.text);
        std::vector<double> fields;
        std::string error;
        ASSERT_TRUE(ReadFieldList("--field", c.text, fields, error)) << error;
        // An exact comparison: 0.3 - 0.1 in doubles is 0.19999999999999998 and would fail against
        // the typed 0.2.
        EXPECT_EQ(fields, c.expected);
    }
    const struct {
        const char* text;
        std::vector<int> expected;
    } sideCases[] = {
        {"16", {16}}, {"16,32,64", {16, 32, 64}}, {"16:64:16", {16, 32, 48, 64}}, {"4:10:3", {4, 7, 10}},
        {"1000:1024:100", {1000}},
    };
    // A range stops at the last value that is not past TO: 1000:1024:100 gives 1000 alone, since
    // 1100 is beyond it.
    for (const auto& c : sideCases) {
        SCOPED_TRACE(c.text);
        std::vector<int> sides;
        std::string error;
        ASSERT_TRUE(ReadSideList("--size", c.text, sides, error)) << error;
        EXPECT_EQ(sides, c.expected);
    }
    // The common start of the range messages; each case adds the text it refuses.
    const std::string sideRange =
        "option '--size' wants a range FROM:TO:STEP of whole numbers with FROM <= TO, FROM and TO 4 ... 1024, not ";
    const struct {
        const char* text;
        std::string message;
    } badSides[] = {
        {"64:16:16", sideRange + "'64:16:16'"},
        {"16:64:0", sideRange + "'16:64:0'"},
        {"16:64:1.5", sideRange + "'16:64:1.5'"},
        {"2:64:16", sideRange + "'2:64:16'"},
        {"16,16", "option '--size' gives size 16 twice in '16,16'"},
        {"8:64:8,32", "option '--size' gives size 32 twice in '8:64:8,32'"},
        {"16,3", "option '--size' wants a whole number 4 ... 1024, not '3' in '16,3'"},
    };
    // Repeats are looked for after ranges are expanded: 8:64:8 already contains 32. When a list
    // has several parts, the message quotes the bad part and then the whole list, as in '3' in
    // '16,3'.
    for (const auto& c : badSides) {
        SCOPED_TRACE(c.text);
        std::vector<int> sides = {5};
        std::string error;
        EXPECT_FALSE(ReadSideList("--size", c.text, sides, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(sides, std::vector<int>{5});
    }
    std::vector<double> fields = {9};
    std::string error;
    // A step of 0 would stay at FROM for good, so it is refused before any value is stored.
    EXPECT_FALSE(ReadFieldList("--field", "-1:1:0", fields, error));
    EXPECT_EQ(error, "option '--field' wants a range FROM:TO:STEP of finite numbers with STEP > 0, not '-1:1:0'");
    EXPECT_EQ(fields, std::vector<double>{9});
}

// The second argument lists the short options a program has. Anything that starts with "--" looks
// like an option, but a single dash counts only with exactly one listed letter after it. So "-5"
// can still be a value, such as a negative field.
TEST(ModelSettingsTest, OptionsLookLikeOptionsAndStartsAreNamedAlike)
{
    const struct {
        const char* argument;
        bool batch;    // with ising-batch's short options, "h"
        bool window;   // with the window's, "hv"
    } cases[] = {
        {"--sweeps", true, true}, {"--", true, true}, {"--=x", true, true}, {"-h", true, true},
        {"-v", false, true},      {"-x", false, false}, {"-5", false, false}, {"-", false, false},
        {"-hh", false, false},    {"-h=", false, false}, {"x", false, false}, {"", false, false},
        {"2.4", false, false},    {"h", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(LooksLikeOption(c.argument, "h"), c.batch);
        EXPECT_EQ(LooksLikeOption(c.argument, "hv"), c.window);
    }
    // One Start is named in the singular; two different ends give the range form.
    EXPECT_EQ(StartsText(3, 3), "start 3");
    EXPECT_EQ(StartsText(1, 4096), "starts 1 ... 4096");
}
}  // namespace
