#include "tests/ui/model_tester.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    uitest::testEveryModel();
    kui::initialize();
    // A box nobody expected must not hang the run: it is written to stderr.
    kui::setBatchMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
