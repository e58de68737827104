// The table of an estimate's fields drives the text line and the pooling:
// each field is written at its place, and each pools over chains as the
// table says.
#include "ChainResultText.h"
#include "EstimateFields.h"
#include "RunSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t begin = 0;
    for (size_t blank; (blank = text.find(' ', begin)) != std::string::npos; begin = blank + 1)
        words.push_back(text.substr(begin, blank - begin));
    words.push_back(text.substr(begin));
    return words;
}

// Sets field f of e to a value that tells which it is: doubles k + 0.25,
// counts 10 + k, flags false (the default being true).
void Mark(ObservableEstimate& e, const EstimateField& f, size_t k)
{
    switch (f.kind) {
    case FieldKind::Real: e.*f.real = static_cast<double>(k) + 0.25; break;
    case FieldKind::Count: e.*f.count = 10 + k; break;
    case FieldKind::Flag: e.*f.flag = false; break;
    }
}

TEST(EstimateFieldsTest, EachFieldIsWrittenAtItsPlace)
{
    const ChainResult plain;
    const std::vector<std::string> before = Words(ChainResultText(plain));
    ASSERT_EQ(before.size(), SummaryObservableCount * EstimateFieldCount + 2);   // and the discard and the Wolff clusters
    for (int o = 0; o < SummaryObservableCount; ++o)
        for (size_t k = 0; k < EstimateFieldCount; ++k) {
            SCOPED_TRACE(std::string(SummaryObservableName(static_cast<SummaryObservable>(o))) + " " +
                         EstimateFields[k].name);
            ChainResult marked;
            Mark(marked.observables[o], EstimateFields[k], k);
            const std::vector<std::string> after = Words(ChainResultText(marked));
            ASSERT_EQ(after.size(), before.size());
            for (size_t w = 0; w < after.size(); ++w)
                EXPECT_EQ(after[w] != before[w], w == o * EstimateFieldCount + k) << "word " << w;
            ChainResult read;
            ASSERT_TRUE(ReadChainResultText(ChainResultText(marked), read));
            EXPECT_EQ(ChainResultText(read), ChainResultText(marked));
        }
}

// Two chains of 100 and 300 samples, every field different in each: the
// pooled energy row has each field as its pooling gives it. The first
// chain's error is 0, so that no comparison of the chains' means adds to
// the drift test's fields.
TEST(EstimateFieldsTest, EachFieldPoolsAsTheTableSays)
{
    ChainResult a, b;
    ObservableEstimate& x = a.observables[0];
    ObservableEstimate& y = b.observables[0];
    for (size_t k = 0; k < EstimateFieldCount; ++k) {
        const EstimateField& f = EstimateFields[k];
        if (f.kind == FieldKind::Real) {
            x.*f.real = 1.0 + static_cast<double>(k);
            y.*f.real = 0.5 * static_cast<double>(k) - 3.0;
        } else if (f.kind == FieldKind::Count) {
            x.*f.count = 7 + k;
            y.*f.count = 2 * k + 1;
        } else {
            x.*f.flag = k % 2 == 0;
            y.*f.flag = true;
        }
    }
    x.count = 100;
    y.count = 300;
    x.error = 0.0;
    const ObservableEstimate pooled = CombineChains({a, b}, 2.5)[0].estimate;
    for (size_t k = 0; k < EstimateFieldCount; ++k) {
        const EstimateField& f = EstimateFields[k];
        SCOPED_TRACE(f.name);
        switch (f.kind) {
        case FieldKind::Real: {
            const double u = x.*f.real, v = y.*f.real;
            double expected = 0.0;
            switch (f.pooling) {
            case FieldPooling::SampleMean: expected = (100.0 * u + 300.0 * v) / 400.0; break;
            case FieldPooling::SampleError: expected = std::hypot(100.0 * u, 300.0 * v) / 400.0; break;
            case FieldPooling::Sum: expected = u + v; break;
            case FieldPooling::Same: expected = v; break;
            case FieldPooling::Smallest:
            case FieldPooling::All: FAIL() << "no such pooling of a double";
            }
            EXPECT_NEAR(pooled.*f.real, expected, 1e-12 * (1.0 + std::fabs(expected)));
            break;
        }
        case FieldKind::Count: {
            const size_t u = x.*f.count, v = y.*f.count;
            const size_t expected = f.pooling == FieldPooling::Smallest ? std::min(u, v)
                                    : f.pooling == FieldPooling::Sum    ? u + v
                                                                        : v;
            EXPECT_EQ(pooled.*f.count, expected);
            break;
        }
        case FieldKind::Flag:
            EXPECT_EQ(pooled.*f.flag, f.pooling == FieldPooling::All ? x.*f.flag && y.*f.flag : y.*f.flag);
            break;
        }
    }
}
}  // namespace
