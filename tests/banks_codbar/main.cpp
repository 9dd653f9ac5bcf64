// Window tests run on Qt's offscreen platform.
#include "tests/ui/model_tester.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    uitest::testEveryModel();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
