#include <gtest/gtest.h>

#include "manager/environment/diagnosis.h"

namespace trevn::manager {
namespace {

TEST(PlanStateName, None) {
    EXPECT_STREQ(plan_state_name(nullptr), "skipped");
}

}  // namespace
}  // namespace trevn::manager
