#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Off screen unless the test's run asks for a display (the X11 tests set xcb); listing
    // the tests at build time then needs no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
