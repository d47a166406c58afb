// These tests run inside the program's own application object.
#include "app/program_reporter.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    lumivex::TGuardedApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
