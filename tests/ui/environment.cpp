// What the toolkit's tests add to the shared window-test main.
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <gtest/gtest.h>

namespace {

class Toolkit : public ::testing::Environment {
    void SetUp() override
    {
        kui::initialize();
        // A box nobody expected must not hang the run: it is written to stderr.
        kui::setBatchMode(true);
    }
};

const auto *const toolkit = ::testing::AddGlobalTestEnvironment(new Toolkit);

}   // namespace
