// The tests' shared Direct3D 9 device goes once they are done, before the program exits.
#include <gtest/gtest.h>

#include "real_device.h"

namespace overlay::testing {
namespace {

class ReleaseSharedDevice : public ::testing::Environment {
public:
    void TearDown() override { RealDevice::release_shared(); }
};

const ::testing::Environment* const kReleaseSharedDevice =
    ::testing::AddGlobalTestEnvironment(new ReleaseSharedDevice);

}  // namespace
}  // namespace overlay::testing
