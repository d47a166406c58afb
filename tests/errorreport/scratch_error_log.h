#pragma once
// The error log is process-wide: a test gives it a scratch folder of its own, turned on, with
// the default switches, and turns it off again.
#include "errorreport/error_log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class ScratchErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        lumivex::SetErrorLogFolder(Folder.path());
        lumivex::ErrorLog().Clear();
        lumivex::SetErrorLogEnabled(true);
        lumivex::SetErrorLogCompressed(false);
        lumivex::SetErrorLogSizeLimit(0);
        lumivex::SetDetailLevel(2);
    }
    void TearDown() override { lumivex::SetErrorLogEnabled(false); }
    QString LogFile() const { return Folder.filePath(QStringLiteral("ErrorReport.log")); }
    QString LogText() const { return lumivex::ReadErrorLogText(LogFile()); }

    QTemporaryDir Folder;
};
