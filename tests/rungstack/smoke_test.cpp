/*
 * Checks the shape of rungstack's result and its refusal of a lone input.
 */
#include "testing.h"
using namespace testing_support;
TEST(Smoke, Shapes) {
    // Zero requested outputs must still yield one, sized like the 100-element second input.
    auto r = module("rungstack").call(0, {Value::row({1,2,3}), Value::row(std::vector<double>(100, 1.0))});
    ASSERT_TRUE(completed(r));
    EXPECT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(r.output(0).describe(), "1x100 double");
    auto e = module("rungstack").call(1, {Value::row({1})});
    EXPECT_TRUE(refusedWith(e, "Too few input arguments."));
}
