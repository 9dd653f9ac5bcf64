#pragma once
// Puts every item model the toolkit makes under Qt's model tester for the
// whole run; a broken model contract fails the test that broke it.

#include "platform/ui/querymodel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <cstdio>

namespace uitest {

inline void testEveryModel()
{
    kui::modelCreatedHook() = [](QAbstractItemModel *m) {
        new QAbstractItemModelTester(m, QAbstractItemModelTester::FailureReportingMode::Warning, m);
    };
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
        if (type != QtDebugMsg && type != QtInfoMsg && ctx.category && qstrcmp(ctx.category, "qt.modeltest") == 0) {
            ADD_FAILURE() << "model contract: " << msg.toStdString();
            return;
        }
        if (previous)
            previous(type, ctx, msg);
        else
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
}

}   // namespace uitest
