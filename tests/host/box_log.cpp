// Preloaded into kuvra-host by the command-line tests: every message box is
// written to standard output ("BOX title|text") and answered with its default
// button, so that a test sees what a user in front of the screen would read.
#include "platform/ui/toolkit.h"

#include <cstdio>

namespace {
const bool installed = [] {
    kui::setMessageBoxResponder([](const kui::MessageBoxCall &c) {
        std::printf("BOX %s|%s\n", c.title.toUtf8().constData(), c.text.toUtf8().constData());
        std::fflush(stdout);
        return c.defaultButton;
    });
    return true;
}();
}   // namespace
