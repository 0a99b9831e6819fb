#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/track_plan.hpp"

namespace sb {
namespace {

TEST(TrackPlan, NoCurvesIsAStraightLineWithTwoEmptyMetresAtTheEnd) {
    TrackPlan plan;
    create_plan(plan, 1000);
    start_plan(plan);
    finish_plan(plan);
    const long long last = plan.last_metre();
    EXPECT_EQ(last, 8000);
    EXPECT_EQ(plan.state(0), TrackPlan::State::Int16);
    EXPECT_EQ(plan.state(1), TrackPlan::State::Int16);
    EXPECT_EQ(plan.state(2), TrackPlan::State::Double);
    EXPECT_EQ(plan.state(last - 2), TrackPlan::State::Double);
    EXPECT_EQ(plan.state(last - 1), TrackPlan::State::Empty);
    EXPECT_EQ(plan.state(last), TrackPlan::State::Empty);
    for (long long m : {0LL, 1LL, 2LL, 500LL, last - 2}) {
        EXPECT_EQ(plan.x[static_cast<std::size_t>(m)], 0.0);
        EXPECT_EQ(plan.y[static_cast<std::size_t>(m)], static_cast<double>(m));
    }
}

// A new plan starts at zero without a pass of its own, whether its arrays
// come from the heap or, on the longest routes, from a mapping of their own;
// a second plan over the first holds nothing of it.
TEST(TrackPlan, EveryNewPlanStartsAtZero) {
    for (const std::int32_t length : {1000, 1000000}) {
        TrackPlan plan;
        create_plan(plan, length);
        start_plan(plan);
        finish_plan(plan);
        create_plan(plan, length);
        EXPECT_EQ(plan.cursor, 0) << length;
        const auto zero = [](double v) { return v == 0.0; };
        EXPECT_TRUE(std::all_of(plan.x.begin(), plan.x.end(), zero)) << length;
        EXPECT_TRUE(std::all_of(plan.y.begin(), plan.y.end(), zero)) << length;
    }
}

TEST(TrackPlan, CurveTurnsRightAndItsMirrorLeft) {
    for (double side : {1.0, -1.0}) {
        TrackPlan plan;
        create_plan(plan, 1000);
        start_plan(plan);
        ASSERT_EQ(add_curve(plan, 100, 100, side * 0.001), CurveResult::Added);
        EXPECT_EQ(plan.cursor, 201);
        EXPECT_EQ(plan.x[100], 0.0);
        EXPECT_DOUBLE_EQ(plan.x[101], side * 0.001);
        EXPECT_DOUBLE_EQ(plan.y[101], 101.0);
        const double heading = std::atan2(plan.x[200] - plan.x[199], plan.y[200] - plan.y[199]);
        EXPECT_NEAR(heading, side * 0.1, 0.001);
        // The step grows by sqrt(1 + k^2) per curve metre: it is never re-normalised.
        const double step = std::hypot(plan.x[200] - plan.x[199], plan.y[200] - plan.y[199]);
        EXPECT_NEAR(step, std::pow(std::sqrt(1 + 1e-6), 100), 1e-12);
    }
}

TEST(TrackPlan, OverlappingCurveStartsAtTheCursor) {
    TrackPlan plan;
    create_plan(plan, 1000);
    start_plan(plan);
    ASSERT_EQ(add_curve(plan, 100, 100, 0.001), CurveResult::Added);
    const double before = plan.x[200];
    ASSERT_EQ(add_curve(plan, 150, 100, 0.001), CurveResult::Added);  // only metres 201..250 turn
    EXPECT_EQ(plan.cursor, 251);
    EXPECT_EQ(plan.x[200], before);
}

TEST(TrackPlan, CurveBeyondThePlanAndBeyondTheCursorLimit) {
    TrackPlan plan;
    create_plan(plan, 1000);  // metres 0 to 8000
    start_plan(plan);
    EXPECT_EQ(add_curve(plan, 7900, 200, 0.001), CurveResult::BeyondPlan);
    EXPECT_EQ(plan.cursor, 8001);

    TrackPlan longest;
    create_plan(longest, 995000);  // metres 0 to 1002000
    start_plan(longest);
    EXPECT_EQ(add_curve(longest, 999900, 200, 0.001), CurveResult::CursorLimit);
    EXPECT_EQ(longest.cursor, 1000001);
    EXPECT_EQ(longest.state(1000001), TrackPlan::State::Empty);
}

}  // namespace
}  // namespace sb
