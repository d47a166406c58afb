#pragma once
// The frames of the settings window's sections. Each shows its settings when made and writes
// a setting back only when the user changes its control.
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace lumivex {

class TAppSettings;
struct TExtraSettings;

class TGeneralFrame : public QWidget {
public:
    // extra: the settings kept beside the file; null leaves their controls out. lockerAvailable:
    // without a screen locker the lock option says that it cannot work here.
    TGeneralFrame(TAppSettings& settings, TExtraSettings* extra = nullptr, bool lockerAvailable = true,
                  QWidget* parent = nullptr);
    QComboBox* UpdateCheck;
    QCheckBox* AutoStart;
    QCheckBox* StartMinimized;
    QCheckBox* LockOnReturn = nullptr;
    QLabel* NoLocker = nullptr;
};

class TDetectorFrame : public QWidget {
public:
    // What the estimate remembers across restarts: since when (UTC milliseconds, 0 for nothing
    // kept) and how to forget it (asks first; true when forgotten). Without them the line is left out.
    struct TMemory {
        std::function<qint64()> KeptSince;
        std::function<bool()> Forget;
    };
    TDetectorFrame(TAppSettings& settings, TMemory memory = {}, QWidget* parent = nullptr);
    static QString KeptSinceText(qint64 utcMilliseconds);
    QLabel* Memory = nullptr;
    QPushButton* Forget = nullptr;
    // 1, 3 or 5 minutes by list index; any other stored value shows as the first entry.
    static int IdleIndex(int minutes);
    static int IdleMinutesAt(int index);
    QComboBox* IdleMinutes;
    QSpinBox* Sensitivity;
    QSlider* Downscale;
};

// The relaxation method has nothing to set; the frame says what it does.
class TRelaxationFrame : public QWidget {
public:
    explicit TRelaxationFrame(QWidget* parent = nullptr);
    QCheckBox* Relaxation;
};

class TNormalizationFrame : public QWidget {
public:
    TNormalizationFrame(TAppSettings& settings, QWidget* parent = nullptr);
    static int ClampMinutes(int minutes);
    static int RatioPosition(int ratio);
    // "6:1" at position 0, "1:1" in the middle, "1:6" at the far end.
    static QString RatioText(int position, int positions = 10);
    QCheckBox* Matrix;
    QCheckBox* Boundary;
    QSpinBox* Minutes;
    QSlider* Ratio;
    QLabel* RatioLabel;

private:
    void Enable();
};

class TNotificationsFrame : public QWidget {
public:
    TNotificationsFrame(TAppSettings& settings, QWidget* parent = nullptr);
    QCheckBox* Enabled;
    QCheckBox* Sound;
    QComboBox* ClickAction;
    QComboBox* Persistence;
    QComboBox* Repeat;

private:
    void Enable();
};

} // namespace lumivex
