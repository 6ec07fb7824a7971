// Meter texts and fractions of the panel and the monitor; the bar's fill and end colour.
#include "MeterRow.h"
#include "StatusMeters.h"
#include "Style.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using StatusMeters::Form;
using StatusMeters::Meter;

// Calls the meter functions with fixed figures and compares both the text and the fraction, then
// checks how a fraction becomes a bar's width and end colour. The panel form spells out the total
// where the monitor form keeps only the first figure.
TEST(StatusMeters, Table)
{
    EXPECT_EQ(StatusMeters::storage(Form::panel, 120'000'000'000, 500'000'000'000, 0.76), (Meter{"120 GB free of 500 GB", 0.76}));
    EXPECT_EQ(StatusMeters::storage(Form::monitor, 120'000'000'000, 500'000'000'000, 0.76), (Meter{"120 GB free", 0.76}));
    EXPECT_EQ(StatusMeters::cpu(Form::panel, std::nullopt), (Meter{"Measuring…", 0}));
    EXPECT_EQ(StatusMeters::cpu(Form::monitor, std::nullopt), (Meter{"…", 0}));
    // The reading is a percentage: 37.4 is rounded to 37 in the text but keeps its decimal in the
    // fraction.
    EXPECT_EQ(StatusMeters::cpu(Form::panel, 37.4), (Meter{"37%", 0.374}));
    EXPECT_EQ(StatusMeters::memory(Form::panel, std::nullopt, 16), (Meter{"…", 0}));
    // Used memory counts in decimal units and installed memory in binary ones: 17'179'869'184 is
    // 16 × 2^30, which decimal units would show as 17 GB.
    EXPECT_EQ(StatusMeters::memory(Form::panel, 8'000'000'000ULL, 17'179'869'184ULL).value, "8 GB of 16 GB");
    EXPECT_EQ(StatusMeters::memory(Form::monitor, 8'000'000'000ULL, 17'179'869'184ULL).value, "8 GB");
    EXPECT_DOUBLE_EQ(StatusMeters::memory(Form::monitor, 5, 0).fraction, 5.0) << "an installed 0 counts as 1";
}

TEST(MeterRow, FillAndEndColour)
{
    struct Case {
        double fraction;
        qreal width;
        bool orange;
    };
    // Orange starts just above 0.85, not at it. Widths stay within 0 to 100, and NaN gives an
    // empty cyan bar.
    const QList<Case> cases = {
        {0.0, 0, false}, {-0.5, 0, false}, {0.5, 50, false}, {0.85, 85, false},
        {0.851, 85.1, true}, {1.0, 100, true}, {1.2, 100, true}, {std::nan(""), 0, false},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(MeterRow::fillWidth(100, c.fraction), c.width, 1e-9) << c.fraction;
        EXPECT_EQ(MeterRow::gradientEnd(c.fraction), c.orange ? Style::color(Style::Color::orange) : Style::color(Style::Color::cyan))
            << c.fraction;
    }
}

} // namespace
