// The main of every window test program: Qt's offscreen platform, every item
// model the toolkit makes under Qt's model tester, and drivers of modal windows
// (when_modal.h) withdrawn when their test ends. A program that needs more
// set-up registers a ::testing::Environment of its own.
#include "tests/support/when_modal.h"
#include "tests/ui/model_tester.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

class EndOfTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { ++testsupport::driverGeneration(); }
};

}   // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    uitest::testEveryModel();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfTest);
    return RUN_ALL_TESTS();
}
