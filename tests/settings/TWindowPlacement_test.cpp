/*
 * Checks, through a table of cases, that TWindowPlacement::Restore keeps a saved window position
 * only while the 603x216 window stays reachable on the given screens, and otherwise returns the
 * default point (20, 20). Each case's name is printed when it fails.
 */
#include "settings/TWindowPlacement.h"

#include <gtest/gtest.h>

namespace {

const QPoint cDefault(20, 20);
// All the sliver cases are measured against this width. At x=1860 there are 60 px left on the
// 1920-wide screen, at x=1890 only 30 px, and at x=-550 there are 53 px.
const QSize cWindow(603, 216);
const QRect cLeftScreen(0, 0, 1920, 1080);
// This screen starts where the left one ends. So x=2500 lies on it, and x=1700 makes the window
// straddle the seam at 1920.
const QRect cRightScreen(1920, 0, 1280, 1024);

struct TCase {
    const char* Name;
    QPoint Saved;
    QList<QRect> Screens;
    QPoint Expected;
};

class TWindowPlacementTest : public ::testing::TestWithParam<TCase> {};

TEST_P(TWindowPlacementTest, KeepsOnlyReachablePositions) {
    const TCase& c = GetParam();
    EXPECT_EQ(TWindowPlacement::Restore(c.Saved, cWindow, c.Screens, cDefault), c.Expected)
        << c.Name;
}

// Instances are named by index because the case names contain spaces and commas, which gtest does
// not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, TWindowPlacementTest,
    ::testing::Values(
        TCase{"inside the only screen", {300, 200}, {cLeftScreen}, {300, 200}},
        TCase{"on the second screen", {2500, 300}, {cLeftScreen, cRightScreen}, {2500, 300}},
        TCase{"second screen removed", {2500, 300}, {cLeftScreen}, cDefault},
        TCase{"below a lowered resolution", {100, 1200}, {cLeftScreen}, cDefault},
        TCase{"title bar above the screen", {100, -10}, {cLeftScreen}, cDefault},
        TCase{"mostly off to the right, grip left", {1860, 100}, {cLeftScreen}, {1860, 100}},
        TCase{"only a sliver left", {1890, 100}, {cLeftScreen}, cDefault},
        TCase{"mostly off to the left, grip left", {-550, 100}, {cLeftScreen}, {-550, 100}},
        TCase{"straddling two screens", {1700, 500}, {cLeftScreen, cRightScreen}, {1700, 500}},
        TCase{"screen left of the primary",
              {-1000, 50},
              {QRect(-1280, 0, 1280, 1024), cLeftScreen},
              {-1000, 50}},
        TCase{"no screens known", {300, 200}, {}, cDefault}),
    [](const ::testing::TestParamInfo<TCase>& testCase) { return std::to_string(testCase.index); });

}  // namespace
