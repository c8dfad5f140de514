// The one runner of every refusal table (refusals.h).
#include "refusals.h"

namespace testing_support {

TEST_P(Refusals, EndWithTheirMessageBeforeAnyScratch) {
    const ModuleRefusal &c = GetParam();
    const CallResult result = module(c.module).call(c.refusal.nlhs, c.refusal.inputs);
    EXPECT_TRUE(refusedWith(result, c.refusal.message));
    EXPECT_EQ(result.scratchAllocations, 0) << "refused after taking scratch memory";
}
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Refusals);

}  // namespace testing_support
