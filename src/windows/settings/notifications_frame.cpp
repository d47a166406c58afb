/*
 * Shows the image persistence notification settings and writes each change straight back. The
 * constructor fills the lists, loads the stored values and only then connects the signals, so
 * loading changes no setting. The minute lists keep their numbers as item data, apart from the
 * text shown, and the helpers search and read that data. The handlers hold a reference to the
 * settings, which must outlive the frame.
 */
#include "settings/app_settings.h"
#include "windows/settings/settings_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace lumivex {

namespace {

// The list's entries carry their minutes; a stored value the list lacks is added as an entry.
void ShowMinutes(QComboBox* list, int minutes)
{
    int index = list->findData(minutes);
    if (index < 0) {
        // A stored limit of 20 is not among 30, 60 and 90, so "20 minutes" is appended at index 3
        // and selected, and the list shows the real setting.
        list->addItem(QStringLiteral("%1 minutes").arg(minutes), minutes);
        index = list->count() - 1;
    }
    list->setCurrentIndex(index);
}

int MinutesAt(const QComboBox* list, int index, int fallback)
{
    // Starting at false sends an index of -1, meaning no entry, to the fallback. The flag also
    // tells a stored 0, the "Do not repeat" entry, from data that is not a number, since toInt()
    // returns 0 for both.
    bool ok = false;
    const int minutes = index >= 0 ? list->itemData(index).toInt(&ok) : fallback;
    return ok ? minutes : fallback;
}

void AddMinutes(QComboBox* list, std::initializer_list<std::pair<const char*, int>> entries)
{
    for (const auto& [text, minutes] : entries)
        list->addItem(QString::fromLatin1(text), minutes);
}

} // namespace

TNotificationsFrame::TNotificationsFrame(TAppSettings& settings, QWidget* parent)
    : QWidget(parent), Enabled(new QCheckBox(QStringLiteral("&Notify me about image persistence"), this)),
      Sound(new QCheckBox(QStringLiteral("Play a &sound with the notification"), this)), ClickAction(new QComboBox(this)),
      Persistence(new QComboBox(this)), Repeat(new QComboBox(this))
{
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addRow(Enabled);
    layout->addRow(Sound);
    // The position in this list is the stored value, so the order must stay: 1 is the persistence
    // picture and 2 the change map.
    ClickAction->addItems({QStringLiteral("Do nothing"), QStringLiteral("Show the persistence picture"),
                           QStringLiteral("Show the change map")});
    layout->addRow(QStringLiteral("Clic&king the notification:"), ClickAction);
    AddMinutes(Persistence, {{"30 minutes", 30}, {"60 minutes", 60}, {"90 minutes", 90}});
    layout->addRow(QStringLiteral("Image persistence &limit:"), Persistence);
    AddMinutes(Repeat, {{"Do not repeat", 0}, {"5 minutes", 5}, {"10 minutes", 10}, {"15 minutes", 15},
                        {"30 minutes", 30}, {"45 minutes", 45}, {"60 minutes", 60}});
    layout->addRow(QStringLiteral("&Repeat the notification every:"), Repeat);
    for (QWidget* field : {static_cast<QWidget*>(ClickAction), static_cast<QWidget*>(Persistence), static_cast<QWidget*>(Repeat)})
        if (auto* label = qobject_cast<QLabel*>(layout->labelForField(field)))
            label->setBuddy(field);
    Persistence->setToolTip(QStringLiteral("Notify when the most exposed sub-pixel has been driven hard this long."));

    Enabled->setChecked(settings.NotificationsEnabled());
    Sound->setChecked(settings.NotificationSound());
    // A stored value of 3 or more has no entry here, so the list shows none and the setting stays
    // until the user picks one.
    ClickAction->setCurrentIndex(settings.NotificationClickAction() < 3 ? settings.NotificationClickAction() : -1);
    ShowMinutes(Persistence, settings.PersistenceMinutes());
    ShowMinutes(Repeat, settings.NotificationRepeatMinutes());
    Enable();
    connect(Enabled, &QCheckBox::toggled, this, [this, &settings](bool on) {
        settings.SetNotificationsEnabled(on);
        Enable();
    });
    connect(Sound, &QCheckBox::toggled, this, [&settings](bool on) { settings.SetNotificationSound(on); });
    connect(ClickAction, &QComboBox::currentIndexChanged, this, [&settings](int index) {
        // An index of -1 means no entry; cast to an unsigned byte it would be stored as 255.
        if (index >= 0)
            settings.SetNotificationClickAction(std::uint8_t(index));
    });
    connect(Persistence, &QComboBox::currentIndexChanged, this,
            [this, &settings](int index) { settings.SetPersistenceMinutes(MinutesAt(Persistence, index, 30)); });
    connect(Repeat, &QComboBox::currentIndexChanged, this,
            [this, &settings](int index) { settings.SetNotificationRepeatMinutes(MinutesAt(Repeat, index, 30)); });
}

void TNotificationsFrame::Enable()
{
    // Persistence is not switched here, so the limit can be edited while notifications are off.
    const bool on = Enabled->isChecked();
    Sound->setEnabled(on);
    ClickAction->setEnabled(on);
    Repeat->setEnabled(on);
}

} // namespace lumivex
