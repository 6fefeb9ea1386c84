// The tests' main: every test starts and ends with the process-wide state forgotten (each
// static and SDK stand-in registers its own reset), so no case sees what another left behind.

#include <gtest/gtest.h>

#include "platform/base/ResetRegistry.h"

namespace {

class ForgetProcessState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { base::ResetProcessState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { base::ResetProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetProcessState);
    return RUN_ALL_TESTS();
}
