// The wear memory on disk: what is saved comes back unit for unit, only to its own monitor, and a
// damaged file is refused with the reason.
#include "model/wear_model.h"
#include "model/wear_state.h"
#include "util/pixel_buffer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace lumivex;

namespace {

class WearStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TPixelBuffer32 picture(Identity.Width, Identity.Height);
        for (std::size_t i = 0; i < picture.Size(); ++i)
            picture.Pixels()[i] = std::uint8_t(i * 37);
        Model.AddFrame(picture, 7200);
        ASSERT_TRUE(TWearState::Of(Model, Identity, 1'800'000'000'000).Save(File, &Error)) << Error.toStdString();
    }

    QTemporaryDir Folder;
    TWearIdentity Identity{"Maker Model 1234", 24, 16, dsHalf};
    TWearModel Model{24, 16};
    QString File = WearStateFile(Folder.path(), Identity);
    QString Error;
};

TEST_F(WearStateTest, WhatIsSavedComesBackUnitForUnitAndPrivately)
{
    EXPECT_TRUE(File.endsWith("wear-Maker_Model_1234_24x16_half.wear")) << File.toStdString();
    EXPECT_EQ(QFile(File).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
    TWearState state;
    ASSERT_EQ(TWearState::Load(File, state, &Error, &Identity), TWearState::TLoad::Loaded) << Error.toStdString();
    EXPECT_EQ(state.Cells, Model.Cells());
    EXPECT_EQ(state.SavedMilliseconds, 1'800'000'000'000);
    TWearModel restored(24, 16);
    ASSERT_TRUE(restored.RestoreCells(state.Cells));
    EXPECT_EQ(restored.Figures().SpreadHours, Model.Figures().SpreadHours);
    EXPECT_FALSE(TWearModel(24, 17).RestoreCells(state.Cells)) << "another size takes none of it";
}

TEST_F(WearStateTest, AnotherMonitorsWearIsForeignAndANameWithoutFileIsMissing)
{
    TWearState state;
    const TWearIdentity other{"Maker Model 1234", 24, 16, dsFull};
    EXPECT_EQ(TWearState::Load(File, state, &Error, &other), TWearState::TLoad::Foreign);
    EXPECT_TRUE(state.Cells.empty()) << "nothing large read for another monitor";
    EXPECT_EQ(TWearState::Load(Folder.filePath("none.wear"), state, &Error), TWearState::TLoad::Missing);
}

TEST_F(WearStateTest, DamagedFilesAreRefusedWithTheReason)
{
    QFile file(File);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    const struct {
        const char* Name;
        std::function<QByteArray(QByteArray)> Damage;
        const char* Reason;
    } cases[] = {
        {"empty", [](QByteArray) { return QByteArray(); }, "not a wear file"},
        {"an estimate file", [](QByteArray b) { return b.replace(0, 13, "LUMIVEX-MODEL\n"); }, "not a wear file"},
        {"header byte", [](QByteArray b) { b[20] = char(b[20] ^ 1); return b; }, "header is damaged"},
        {"last byte of the cells", [](QByteArray b) { b[b.size() - 1] = char(b[b.size() - 1] ^ 0x55); return b; }, "cells"},
        {"cut short", [](QByteArray b) { return b.left(b.size() - 5); }, "cut short"},
        {"more than it says", [](QByteArray b) { return b + "x"; }, "more than it says"},
    };
    for (const auto& c : cases) {
        {
            QFile damaged(File);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(c.Damage(good));
        }
        TWearState state;
        EXPECT_EQ(TWearState::Load(File, state, &Error, &Identity), TWearState::TLoad::Damaged) << c.Name;
        EXPECT_TRUE(Error.contains(c.Reason)) << c.Name << ": " << Error.toStdString();
    }
}

} // namespace
