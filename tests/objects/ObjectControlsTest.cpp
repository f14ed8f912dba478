// Object controls of the layout configurator: turning, and the gestures on the plan.
#include <gtest/gtest.h>

#include "objects/ObjectControls.h"

TEST(ObjectControlsTurning, SnapsToTheNearestHeadingAroundTheCircleAndFacesAway) {
    struct Case {
        float heading;
        int expected;
    } cases[] = {{100, 270}, {0, 180}, {22.4f, 180}, {22.6f, 225}, {337.4f, 135}, {350, 180}, {359.9f, 180},
                 {-10, 180}, {720 + 90, 270}, {180, 0}, {22.5f, 180}};
    for (const Case& c : cases) EXPECT_EQ(ObjectControls::snappedHeading(c.heading), c.expected) << c.heading;
}
