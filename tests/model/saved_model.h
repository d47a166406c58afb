/*
 * Gives tests a known file to start from. TSavedModel fills a small model from a fixed seed, saves
 * it in a temporary directory and keeps the bytes written; with ReadAll and WriteAll a test can
 * change such a file and look at it again.
 */
#pragma once
// A small model saved to a file of its own, and the clocks and bytes the estimate-file tests use.
#include "model/model_state.h"
#include "model/persistence_model.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace lumivex::testing {

inline void Fill(TPersistenceModel& model, unsigned seed)
{
    std::mt19937 rng(seed);
    for (std::int64_t i = 0; i < model.CellCount(); ++i)
        model.SetCell(i, i % 7 == 0 ? 0 : std::int32_t(rng() % 100000000), std::int32_t(1 + rng() % 5000));
}

inline TClockReading Clock(qint64 wall, const char* boot, qint64 bootTime, qint64 monotonic, qint64 bootWall)
{
    return {wall, QByteArray(boot), bootTime, monotonic, bootWall};
}

inline const TModelIdentity Identity{"DP-1 1920x1080", 8, 5, dsHalf, true};

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT returns from WriteAll only; the caller goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

struct TSavedModel {
    explicit TSavedModel(bool lastOfBoot = false)
    {
        TPersistenceModel model(Identity.Width, Identity.Height, Identity.NormallyBlack);
        Fill(model, 1);
        // The last figure is the wall time less the time since boot: 1700000000000 - 50000 =
        // 1699999950000.
        TModelState state = TModelState::Of(model, Identity, Clock(1'700'000'000'000, "boot-a", 50'000, 40'000, 1'699'999'950'000));
        state.FirstSavedMilliseconds = 1'690'000'000'000;
        state.LastOfBoot = lastOfBoot;
        QString error;
        EXPECT_TRUE(state.Save(Path, &error)) << error.toStdString();
        Bytes = ReadAll(Path);
    }
    // Declared before Path, whose initialiser asks it for the file name. The directory and the
    // file in it go when the object does.
    QTemporaryDir Dir;
    QString Path = Dir.filePath("estimate.model");
    QByteArray Bytes;
};


} // namespace lumivex::testing
