// The settings window driven through its real widgets off screen: what a round trip keeps,
// the rules of the lists, the display choice, Defaults, Cancel and the OK question.
#include "catalogue/monitor_catalogue.h"

#include <QLabel>
#include "edid_block.h"
#include "settings/app_settings.h"
#include "util/binary_stream.h"
#include "windows/settings/display_kind_frame.h"
#include "windows/settings/grouped_list_view.h"
#include "windows/settings/monitor_select_frame.h"
#include "windows/settings/panel_type_select_frame.h"
#include "windows/settings/section_panel.h"
#include "windows/settings/settings_form.h"
#include "windows/settings/settings_frames.h"
#include "windows/settings/status_edit.h"
#include "windows/settings/working_resolution_frame.h"

#include <QCheckBox>
#include <QDateTime>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTemporaryDir>
#include <QFile>
#include <QScreen>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// The resolution the settings and the form are told, so the tests do not depend on the real
// screen.
const TMonitorRes Screen{1920, 1080};

// Two settings count as equal when they are written as the same bytes, so a field is compared as
// soon as WriteValues writes it.
QByteArray Bytes(const TAppSettings& settings)
{
    TBinaryWriter writer;
    TAppSettings::WriteValues(settings.Values(), writer);
    return writer.Data();
}

// Returns a copy of the first match in catalogue order, since the catalogue itself ends with the
// call. Without a match the model has an empty name, which callers can test before they rely on
// it.
TMonitorModel CatalogueModel(const TMonitorRes& resolution)
{
    TMonitorCatalogue catalogue;
    BuildMonitorCatalogue(catalogue);
    for (const TMonitorsList& brand : catalogue)
        for (const TMonitorModel& model : brand.Monitors)
            if (model.Resolution == resolution)
                return model;
    return {};
}

struct TSettingsFormTest : ::testing::Test {
    TSettingsFormTest() : Live([] { return Screen; })
    {
        TSettingsForm::TServices services;
        services.ScreenResolution = [] { return Screen; };
        // Runs at the moment of the question, so a test can set Answer just before a click and
        // find the text in Questions afterwards.
        services.Confirm = [this](const QString& question) {
            Questions.append(question);
            return Answer;
        };
        services.StopDetector = [this] { ++Stops; };
        Form = std::make_unique<TSettingsForm>(Live, services);
    }
    // Showing is what loads the window from Live, so a test has to store its settings before this
    // call. Changes made to Live later are seen at the next showing.
    void Open()
    {
        Form->show();
        QCoreApplication::processEvents();
    }
    // Returns the first match, or null when the window has no such frame. Showing the window again
    // rebuilds its contents, so look the frame up again after each Open() and do not keep the
    // pointer.
    template <typename Frame>
    Frame* Find() const
    {
        // The frames carry no meta-object of their own: look them up by their C++ type.
        for (QWidget* widget : Form->findChildren<QWidget*>())
            if (auto* frame = dynamic_cast<Frame*>(widget))
                return frame;
        return nullptr;
    }

    // Declared before Form, which works on it by reference, so it is built first and destroyed
    // last of the two.
    TAppSettings Live;
    std::unique_ptr<TSettingsForm> Form;
    QStringList Questions;
    bool Answer = true;
    int Stops = 0;
};

} // namespace

TEST_F(TSettingsFormTest, OpeningAndConfirmingChangesNothing)
{
    // Several of these values cannot be shown exactly: a ratio of 65 lies between two slider
    // positions, and 7 idle minutes has no entry in the list. A window that wrote back what its
    // controls show would change them on OK.
    const struct {
        const char* Name;
        std::function<void(TAppSettings&)> Store;
    } cases[] = {
        {"defaults", [](TAppSettings&) {}},
        {"ratio 65, 17 minutes", [](TAppSettings& s) { s.SetNormalizationRatio(65); s.SetNormalizationMinutes(17); }},
        {"ratio 100", [](TAppSettings& s) { s.SetNormalizationRatio(100); }},
        {"unlisted intervals", [](TAppSettings& s) { s.SetPersistenceMinutes(45); s.SetNotificationRepeatMinutes(20); }},
        {"unknown idle minutes", [](TAppSettings& s) { s.SetIdleMinutes(7); }},
        {"catalogue monitor", [](TAppSettings& s) {
             s.SetDisplayKind(dkMonitor);
             s.SetMonitor(CatalogueModel({2560, 1440}));
         }},
    };
    // Live is not reset between the cases, so they add up: the last one runs with a ratio of 100,
    // 7 idle minutes and the unlisted intervals still stored.
    for (const auto& c : cases) {
        c.Store(Live);
        // Taken after the case has stored its values and before the window opens, so a difference
        // can come only from opening and confirming.
        const QByteArray before = Bytes(Live);
        Open();
        Form->OkButton()->click();
        EXPECT_FALSE(Form->isVisible()) << c.Name;
        EXPECT_EQ(Bytes(Live), before) << c.Name;
    }
    EXPECT_TRUE(Questions.isEmpty()) << "no question while the protection is off";
}

TEST_F(TSettingsFormTest, ControlsShowStoredValuesAndStoreOnlyWhatChanges)
{
    // Below the range of the control, which starts at 1. The control shows 1 while the working
    // copy keeps 0 until the user changes something.
    Live.SetNormalizationMinutes(0);
    Live.SetIdleMinutes(7);
    Live.SetPersistenceMinutes(45);
    Open();
    auto* normalization = Find<TNormalizationFrame>();
    auto* detector = Find<TDetectorFrame>();
    auto* notifications = Find<TNotificationsFrame>();
    EXPECT_EQ(normalization->Minutes->value(), 1);
    // 7 minutes has no entry, so the first one is shown; the stored value stays as it is.
    EXPECT_EQ(detector->IdleMinutes->currentIndex(), 0);
    EXPECT_EQ(notifications->Persistence->currentText(), "45 minutes");
    // The stored 45 minutes gets an entry in the list, which makes four.
    EXPECT_EQ(notifications->Persistence->count(), 4);
    EXPECT_EQ(Form->WorkingCopy().NormalizationMinutes(), 0);
    // The step starts from the 1 on show and not from the stored 0, so one press up gives 2.
    QTest::keyClick(normalization->Minutes, Qt::Key_Up);
    EXPECT_EQ(Form->WorkingCopy().NormalizationMinutes(), 2);
    detector->IdleMinutes->setCurrentIndex(2);
    EXPECT_EQ(Form->WorkingCopy().IdleMinutes(), 5);
    // Index 0 also stood for the unknown 7 minutes when the window opened. Chosen by a change, it
    // now means its own value, 1 minute.
    detector->IdleMinutes->setCurrentIndex(0);
    EXPECT_EQ(Form->WorkingCopy().IdleMinutes(), 1);
    // A position stands for ten times its number, so 2 stores 20.
    normalization->Ratio->setValue(2);
    EXPECT_EQ(Form->WorkingCopy().NormalizationRatio(), 20);
    EXPECT_EQ(normalization->RatioLabel->text(), "4:1");
    EXPECT_EQ(Live.NormalizationMinutes(), 0) << "nothing reaches the live settings before OK";
    Form->OkButton()->click();
    EXPECT_EQ(Live.NormalizationMinutes(), 2);
    // Nobody touched this control, so its unlisted value comes through OK as it was.
    EXPECT_EQ(Live.PersistenceMinutes(), 45);
}

TEST_F(TSettingsFormTest, EnablingRulesOfNormalizationAndNotifications)
{
    Open();
    auto* normalization = Find<TNormalizationFrame>();
    auto* notifications = Find<TNotificationsFrame>();
    EXPECT_TRUE(normalization->Minutes->isEnabled());
    normalization->Boundary->click();
    EXPECT_FALSE(normalization->Minutes->isEnabled());
    EXPECT_FALSE(normalization->Ratio->isEnabled());
    EXPECT_FALSE(Form->WorkingCopy().BoundaryNormalization());
    notifications->Enabled->click();
    EXPECT_FALSE(notifications->Sound->isEnabled());
    EXPECT_FALSE(notifications->ClickAction->isEnabled());
    EXPECT_FALSE(notifications->Repeat->isEnabled());
    // The check box governs the three controls above; the persistence interval stays open to
    // change with notifications off.
    EXPECT_TRUE(notifications->Persistence->isEnabled());
}

TEST(NormalizationFrame, RatioLabelAndPositions)
{
    // The labels count from the middle: up to position 5 they read (6 - p):1, and above it 1:(p -
    // 4). Position 4 gives 2:1 and position 6 gives 1:2, so the label is not the stored percentage
    // written as a ratio.
    const struct {
        int Position;
        const char* Text;
    } labels[] = {{0, "6:1"}, {4, "2:1"}, {5, "1:1"}, {6, "1:2"}, {10, "1:6"}};
    for (const auto& l : labels)
        EXPECT_EQ(TNormalizationFrame::RatioText(l.Position), l.Text);
    EXPECT_EQ(TNormalizationFrame::RatioPosition(65), 6); // 6.5 to even
    // 7.5 also goes to the even neighbour, which here lies above it. Rounding halves upward would
    // give 8 too, so it takes the 65 above to tell the two rules apart.
    EXPECT_EQ(TNormalizationFrame::RatioPosition(75), 8);
    // 250 would be position 25; the result is held at the slider's last position, 10.
    EXPECT_EQ(TNormalizationFrame::RatioPosition(250), 10);
    // The range is 1 to 30 minutes, and values outside move to the nearer end.
    EXPECT_EQ(TNormalizationFrame::ClampMinutes(0), 1);
    EXPECT_EQ(TNormalizationFrame::ClampMinutes(31), 30);
}

TEST_F(TSettingsFormTest, SwitchingTheDisplayKindTwiceKeepsTheSelection)
{
    Open();
    auto* kind = Find<TDisplayKindFrame>();
    // This pointer is used again after both switches: changing the kind shows and hides the two
    // sections without building them anew, which is why the pick in the list survives.
    TPanelTypeSelectFrame* panels = Form->PanelTypeFrame();
    ASSERT_TRUE(panels->List()->SelectData(ptTN));
    EXPECT_TRUE(panels->ApplyButton()->isEnabled()) << "a choice that differs from the current type";
    kind->MonitorButton()->click();
    EXPECT_EQ(Form->WorkingCopy().DisplayKind(), dkMonitor);
    EXPECT_TRUE(Form->MonitorSection()->Visible());
    EXPECT_FALSE(Form->PanelTypeSection()->Visible());
    kind->PanelTypeButton()->click();
    EXPECT_EQ(Form->WorkingCopy().DisplayKind(), dkPanelType);
    EXPECT_TRUE(Form->PanelTypeSection()->Visible());
    EXPECT_EQ(panels->List()->SelectedData(), int(ptTN));
    EXPECT_EQ(Form->WorkingCopy().PanelType(), ptIPS) << "nothing is applied by selecting";
}

TEST_F(TSettingsFormTest, ApplyingAMonitorOrAPanelTypeSetsTheResolutionAndTheWarning)
{
    Open();
    TWorkingResolutionFrame* resolution = Form->ResolutionFrame();
    EXPECT_FALSE(resolution->WarningVisible());
    // Larger than Screen, so that applying it makes the working resolution differ from the screen
    // and brings up the warning.
    const TMonitorModel large = CatalogueModel({2560, 1440});
    ASSERT_FALSE(large.ModelName.isEmpty());
    Find<TDisplayKindFrame>()->MonitorButton()->click();
    TMonitorSelectFrame* monitors = Form->MonitorFrame();
    // value(0) gives null when the brand is not found, where an index would run past the end.
    // Brand, size and model are chosen in this order because each list depends on the one before
    // it.
    monitors->Brands()->setCurrentItem(monitors->Brands()->findItems(large.BrandName, Qt::MatchExactly).value(0));
    // The first row stands for all sizes, so the model is listed whatever its size.
    monitors->Sizes()->setCurrentRow(0);
    monitors->Models()->setCurrentItem(monitors->Models()->findItems(large.ModelName, Qt::MatchExactly).value(0));
    // Highlighted because the pick differs from the stored monitor. Until Apply is clicked the
    // working copy does not have it.
    EXPECT_TRUE(monitors->Selection()->Highlighted());
    ASSERT_TRUE(monitors->ApplyButton()->isEnabled());
    monitors->ApplyButton()->click();
    EXPECT_EQ(Form->WorkingCopy().Monitor().ModelName, large.ModelName);
    EXPECT_FALSE(monitors->ApplyButton()->isEnabled());
    EXPECT_TRUE(resolution->WarningVisible());
    EXPECT_EQ(Form->WorkingCopy().WorkingResolution(), large.Resolution);
    EXPECT_TRUE(resolution->Resolution()->Highlighted()) << "differs from the screen";
    EXPECT_TRUE(resolution->AdoptButton()->isEnabled());

    // The refusal comes first, so the same button can then be tried with a yes from an unchanged
    // state.
    Answer = false;
    resolution->AdoptButton()->click();
    EXPECT_EQ(Questions.back(), "Use current screen resolution?");
    EXPECT_EQ(Form->WorkingCopy().WorkingResolution(), large.Resolution);
    Answer = true;
    resolution->AdoptButton()->click();
    EXPECT_EQ(Form->WorkingCopy().WorkingResolution(), Screen);
    // The working resolution now equals the screen's, so there is nothing left to adopt.
    EXPECT_FALSE(resolution->AdoptButton()->isEnabled());

    Find<TDisplayKindFrame>()->PanelTypeButton()->click();
    ASSERT_TRUE(Form->PanelTypeFrame()->List()->SelectData(ptPLS));
    Form->PanelTypeFrame()->ApplyButton()->click();
    EXPECT_EQ(Form->WorkingCopy().PanelType(), ptPLS);
    EXPECT_FALSE(resolution->WarningVisible());
    EXPECT_EQ(resolution->Device()->text(), "Display device with PLS panel type");
    EXPECT_FALSE(Form->PanelTypeFrame()->ApplyButton()->isEnabled()) << "the applied type is the current one";
}

TEST_F(TSettingsFormTest, DefaultsThenCancelLeavesTheLiveSettings)
{
    Live.SetIdleMinutes(5);
    Live.SetFirstRunDate(46000);
    // Taken before the window opens. The last check compares with it after Defaults and Cancel, so
    // not even the defaults may have reached Live.
    const QByteArray before = Bytes(Live);
    Open();
    Answer = false;
    Form->DefaultsButton()->click();
    EXPECT_EQ(Questions.back(), "Set default values?");
    EXPECT_EQ(Form->WorkingCopy().IdleMinutes(), 5);
    Answer = true;
    Form->DefaultsButton()->click();
    // The default is 3 minutes, the second entry of the list.
    EXPECT_EQ(Form->WorkingCopy().IdleMinutes(), 3);
    EXPECT_EQ(Find<TDetectorFrame>()->IdleMinutes->currentIndex(), 1) << "the window shows the defaults";
    EXPECT_EQ(Form->WorkingCopy().FirstRunDate(), 46000) << "the first run stays a thing of the past";
    Form->CancelButton()->click();
    EXPECT_EQ(Bytes(Live), before);
}

TEST_F(TSettingsFormTest, OkRestartsProtectionOnlyWhenASettingOfTheDetectorChanged)
{
    int starts = 0;
    // The fixture's form has no StartDetector, so a new one is made with the full set of callbacks
    // and takes its place.
    TSettingsForm::TServices services;
    services.ScreenResolution = [] { return Screen; };
    services.Confirm = [this](const QString& question) {
        Questions.append(question);
        return Answer;
    };
    services.StopDetector = [this] { ++Stops; };
    services.StartDetector = [&] { ++starts; };
    Form = std::make_unique<TSettingsForm>(Live, services);
    // Set before Open(), since the form reads it on showing. With the protection on, OK has to
    // decide whether the detector needs a restart.
    Live.SetProtectionEnabled(true);
    Open();
    Find<TGeneralFrame>()->AutoStart->click();
    Form->OkButton()->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Questions.isEmpty()) << "nothing to ask";
    EXPECT_EQ(Stops, 0) << "autostart is nothing the detector uses";
    EXPECT_FALSE(Live.AutoStart());
    EXPECT_TRUE(Live.ProtectionEnabled());
    Open();
    // Picks a value sure to differ from the present one. Setting an equal value would be no
    // change, and OK would then rightly leave the detector alone.
    Find<TDetectorFrame>()->Downscale->setValue(Find<TDetectorFrame>()->Downscale->value() == 0 ? 1 : 0);
    Form->OkButton()->click();
    EXPECT_EQ(Stops, 1);
    EXPECT_EQ(starts, 1) << "started again by itself";
    // The restart goes through the callbacks alone; the setting that the protection is on stays as
    // it was.
    EXPECT_TRUE(Live.ProtectionEnabled());
    EXPECT_TRUE(Questions.isEmpty());
}

// Choosing an OLED type for a panel that was a normally black LCD changes no polarity, but the
// detector counts wear from then on: it restarts. So does a new typical brightness, which is
// kept in the settings beside the file.
TEST_F(TSettingsFormTest, AnOledTypeOrItsBrightnessRestartsTheDetector)
{
    int starts = 0;
    TExtraSettings saved;
    TSettingsForm::TServices services;
    services.ScreenResolution = [] { return Screen; };
    services.StopDetector = [this] { ++Stops; };
    services.StartDetector = [&] { ++starts; };
    // saved plays the part of the settings beside the file: loading hands out a copy and saving
    // replaces it, so the next opening sees what the last OK wrote.
    services.LoadExtra = [&] { return saved; };
    services.SaveExtra = [&](const TExtraSettings& extra) { saved = extra; };
    Form = std::make_unique<TSettingsForm>(Live, services);
    Live.SetProtectionEnabled(true);
    Live.SetDisplayKind(dkPanelType);
    // Like the OLED type chosen below, this one is normally black, so the restart cannot come from
    // a change of polarity.
    Live.SetPanelType(ptIPS);
    Open();
    TPanelTypeSelectFrame* frame = Form->PanelTypeFrame();
    ASSERT_TRUE(frame->List()->SelectData(int(ptQD_OLED)));
    frame->ApplyButton()->click();
    Form->OkButton()->click();
    EXPECT_EQ(Live.PanelType(), ptQD_OLED);
    EXPECT_TRUE(Live.DeviceOled());
    EXPECT_EQ(Stops, 1);
    EXPECT_EQ(starts, 1);

    Open();
    // Looked up again after the second showing, and asserted before use because the control can be
    // absent.
    ASSERT_NE(Form->PanelTypeFrame()->Brightness(), nullptr);
    EXPECT_EQ(Form->PanelTypeFrame()->Brightness()->value(), 100);
    Form->PanelTypeFrame()->Brightness()->setValue(60);
    Form->OkButton()->click();
    EXPECT_EQ(saved.TypicalBrightness, 60);
    // The count runs on from the first part of the test, so 2 means one further restart.
    EXPECT_EQ(Stops, 2) << "the wear counts at the new brightness";
    Open();
    Form->OkButton()->click();
    EXPECT_EQ(Stops, 2) << "nothing changed";
}

// Under the typical brightness the settings say which brightness the wear is counted at: the
// running program's sentence, following the figure as it is changed; without one, the figure's.
TEST_F(TSettingsFormTest, TheBrightnessTheWearIsCountedAtIsSaidUnderTheFigure)
{
    TExtraSettings saved;
    saved.TypicalBrightness = 70;
    TSettingsForm::TServices services;
    services.ScreenResolution = [] { return Screen; };
    services.LoadExtra = [&] { return saved; };
    services.SaveExtra = [&](const TExtraSettings& extra) { saved = extra; };
    QString reason = QStringLiteral("no monitor answers");
    // Receives the figure now in the box and not the stored one, so the sentence can follow an
    // edit before OK.
    services.BrightnessSource = [&](int typical) { return QStringLiteral("At %1 %: %2.").arg(typical).arg(reason); };
    Form = std::make_unique<TSettingsForm>(Live, services);
    Live.SetDisplayKind(dkPanelType);
    Live.SetPanelType(ptWOLED);
    Open();
    TPanelTypeSelectFrame* frame = Form->PanelTypeFrame();
    ASSERT_NE(frame->BrightnessSourceLabel(), nullptr);
    EXPECT_EQ(frame->BrightnessSourceLabel()->text().toStdString(), "At 70 %: no monitor answers.");
    frame->Brightness()->setValue(40);
    // Setting the value is enough to renew the sentence; neither Apply nor OK is needed.
    EXPECT_EQ(frame->BrightnessSourceLabel()->text().toStdString(), "At 40 %: no monitor answers.");
    Form->CancelButton()->click();

    // An empty answer makes the frame fall back on its own sentence. A new form is built so that
    // it gets the changed callback.
    services.BrightnessSource = [](int) { return QString(); }; // no OLED panel watched yet
    Form = std::make_unique<TSettingsForm>(Live, services);
    Open();
    EXPECT_EQ(Form->PanelTypeFrame()->BrightnessSourceLabel()->text().toStdString(),
              "Lumivex counts the wear at this brightness.");
}

TEST_F(TSettingsFormTest, AChoiceLeftUnappliedIsOfferedAtOk)
{
    Live.SetDisplayKind(dkPanelType);
    for (const bool yes : {false, true}) {
        Answer = yes;
        Questions.clear();
        // Set again in each round, so that IPS differs from the stored type and Apply is on offer
        // whatever the round before has stored.
        Live.SetPanelType(ptUnknown);
        Open();
        TPanelTypeSelectFrame* frame = Form->PanelTypeFrame();
        ASSERT_TRUE(frame->List()->SelectData(int(ptIPS)));
        ASSERT_TRUE(frame->ApplyButton()->isEnabled()) << "picked, not applied";
        Form->OkButton()->click();
        // Has to stop the test on failure, since the next line reads the first question.
        ASSERT_EQ(Questions.size(), 1);
        EXPECT_TRUE(Questions[0].startsWith("You selected a panel type in the list but did not apply it."));
        // Holds for both answers: after a yes the type has to be IPS, after a no it has to be
        // anything else.
        EXPECT_EQ(Live.PanelType() == ptIPS, yes);
    }
}

TEST_F(TSettingsFormTest, TheWindowIsRebuiltOnEveryShowing)
{
    Open();
    Find<TDetectorFrame>()->IdleMinutes->setCurrentIndex(2);
    Form->CancelButton()->click();
    // Changed while the window is closed. The next showing has to bring up this value along with
    // the old idle time, which proves that both come from Live and not from the earlier controls.
    Live.SetDetectorSensitivity(80);
    Open();
    EXPECT_EQ(Find<TDetectorFrame>()->IdleMinutes->currentIndex(), 1) << "Cancel dropped the change";
    EXPECT_EQ(Find<TDetectorFrame>()->Sensitivity->value(), 80);
    EXPECT_EQ(Form->Sections().SectionCount(), 5);
    const QStringList captions = {"GENERAL SETTINGS", "DISPLAY SETTINGS", "DETECTOR SETTINGS",
                                  "PERSISTENCE REMOVAL METHODS", "NOTIFICATIONS"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Form->Sections().Section(i).Caption(), captions[i]);
}

TEST(SettingsFormExtra, TheLockOptionIsShownAndSavedOnlyWhenChanged)
{
    for (const bool locker : {true, false}) {
        TAppSettings live([] { return Screen; });
        TExtraSettings stored;
        // Keeps each write in turn, so the test can tell no write from one that repeats the old
        // values.
        std::vector<TExtraSettings> saved;
        TSettingsForm::TServices services;
        services.ScreenResolution = [] { return Screen; };
        services.Confirm = [](const QString&) { return true; };
        services.LoadExtra = [&] { return stored; };
        services.SaveExtra = [&](const TExtraSettings& extra) { saved.push_back(extra); };
        services.LockerAvailable = [locker] { return locker; };
        TSettingsForm form(live, services);
        form.show();
        QCoreApplication::processEvents();
        TGeneralFrame* general = nullptr;
        // The assignment in the condition is intended: general keeps the first frame that matches,
        // and stays null if none does. The fixture's Find() is not available in a plain TEST.
        for (QWidget* widget : form.findChildren<QWidget*>())
            if ((general = dynamic_cast<TGeneralFrame*>(widget)))
                break;
        ASSERT_NE(general, nullptr);
        ASSERT_NE(general->LockOnReturn, nullptr);
        EXPECT_EQ(general->LockOnReturn->text(), "Lock the screen when I come back from a removal run");
        EXPECT_TRUE(general->LockOnReturn->isChecked());
        // The note exists exactly when no locker does, so the pointer may be null and has to be
        // checked before use.
        EXPECT_EQ(general->NoLocker != nullptr, !locker) << "said beside the option when nothing can lock";
        form.OkButton()->click();
        EXPECT_TRUE(saved.empty()) << "nothing changed, nothing written";
        form.show();
        QCoreApplication::processEvents();
        // Searched for again because the second showing has rebuilt the window; the pointer in
        // general belongs to the first one.
        for (QWidget* widget : form.findChildren<QWidget*>())
            if (auto* frame = dynamic_cast<TGeneralFrame*>(widget))
                frame->LockOnReturn->setChecked(false);
        form.OkButton()->click();
        // One write in all: the first OK wrote nothing and the second wrote the changed option.
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_FALSE(saved[0].LockOnReturn);
    }
}

TEST(DetectorFrame, TheEstimatesMemoryIsShownAndForgottenOnRequest)
{
    TAppSettings settings([] { return Screen; });
    // Built in local time, and the label shows local time as well, so the expected text holds in
    // any time zone.
    qint64 kept = QDateTime(QDate(2026, 12, 14), QTime(9, 12)).toMSecsSinceEpoch();
    int asked = 0;
    bool agree = false;
    // The first callback tells since when the estimate has been kept, in milliseconds, with 0 for
    // nothing kept. The second asks the user and forgets on a yes, and its result says whether
    // that happened.
    TDetectorFrame frame(settings, {[&] { return kept; }, [&] {
                                        ++asked;
                                        if (agree)
                                            kept = 0;
                                        return agree;
                                    }});
    ASSERT_NE(frame.Memory, nullptr);
    EXPECT_EQ(frame.Memory->text(), "Estimate kept since 14 Dec 2026, 09:12");
    frame.Forget->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(frame.Memory->text(), "Estimate kept since 14 Dec 2026, 09:12") << "said no";
    agree = true;
    frame.Forget->click();
    // The frame has to ask the first callback again after a yes: it now returns 0, which changes
    // the text and disables the button.
    EXPECT_EQ(frame.Memory->text(), "The estimate starts afresh: nothing is kept yet.");
    EXPECT_FALSE(frame.Forget->isEnabled());
    // Without the callbacks the frame leaves this part out and the pointer stays null.
    TDetectorFrame without(settings);
    EXPECT_EQ(without.Memory, nullptr);
}

TEST_F(TSettingsFormTest, MinimisingAndRestoringKeepsTheEdits)
{
    Open();
    Find<TDetectorFrame>()->IdleMinutes->setCurrentIndex(2);
    // What the window system sends when the user minimises the window and brings it back.
    QHideEvent hidden;
    // The spontaneous flag marks an event as coming from the window system. Without it these would
    // look like the program's own hide and show, and a showing of that kind rebuilds the window
    // and drops the edits.
    QSpontaneKeyEvent::setSpontaneous(&hidden);
    QCoreApplication::instance()->notify(Form.get(), &hidden); // sendEvent would clear the flag
    QShowEvent shown;
    QSpontaneKeyEvent::setSpontaneous(&shown);
    QCoreApplication::instance()->notify(Form.get(), &shown);
    // Looked up afresh rather than kept from before, so the check would also notice a window
    // rebuilt from the stored settings.
    ASSERT_NE(Find<TDetectorFrame>(), nullptr);
    EXPECT_EQ(Find<TDetectorFrame>()->IdleMinutes->currentIndex(), 2);
    EXPECT_EQ(Form->WorkingCopy().IdleMinutes(), 5);
    Form->OkButton()->click();
    EXPECT_EQ(Live.IdleMinutes(), 5);
}

TEST(MonitorSelectFrame, SizesAreSortedWithAllFirstAndEveryModelIsKnown)
{
    TAppSettings settings([] { return Screen; });
    TMonitorSelectFrame frame(settings);
    TMonitorCatalogue catalogue;
    BuildMonitorCatalogue(catalogue);
    // Rows of the brand list and entries of the catalogue run in the same order, so b serves for
    // both.
    for (int b = 0; b < frame.Brands()->count(); ++b) {
        frame.Brands()->setCurrentRow(b);
        QListWidget* sizes = frame.Sizes();
        ASSERT_GE(sizes->count(), 1) << frame.Brands()->item(b)->text().toStdString(); // a brand of unknown panels has no sizes
        EXPECT_EQ(sizes->item(0)->text(), TMonitorSelectFrame::AllSizes);
        // Row 0 stands for all sizes and row 1 is the first real size with nothing before it, so
        // comparing starts at row 2. The entries are padded, hence the trimming before they are
        // parsed.
        for (int i = 2; i < sizes->count(); ++i) {
            const TDiagonalSize previous = TDiagonalSize::FromString(sizes->item(i - 1)->text().trimmed());
            const TDiagonalSize size = TDiagonalSize::FromString(sizes->item(i)->text().trimmed());
            EXPECT_TRUE(previous < size) << sizes->item(i - 1)->text().toStdString() << " before " << sizes->item(i)->text().toStdString();
        }
        EXPECT_EQ(frame.Models()->count(), catalogue[b].Monitors.size()) << "- ALL - lists every known model";
        // A newly chosen brand must leave no model picked, or Apply could offer one the user has
        // not looked at.
        EXPECT_EQ(frame.Models()->currentRow(), -1);
        EXPECT_FALSE(frame.ApplyButton()->isEnabled());
    }
    // The digits after the point are compared as a whole number and not as a decimal fraction: 5
    // comes before 45, though 19.5 is the larger size. In the same way 8 comes before 75.
    EXPECT_TRUE(TDiagonalSize::FromString("19.5\"") < TDiagonalSize::FromString("19.45\""));
    EXPECT_TRUE(TDiagonalSize::FromString("23.8\"") < TDiagonalSize::FromString("23.75\""));
}

TEST(MonitorSelectFrame, ClickingABrandASizeAndAModelOffersItToApply)
{
    TAppSettings settings([] { return Screen; });
    TMonitorSelectFrame frame(settings);
    frame.resize(700, 400);
    frame.show();
    QCoreApplication::processEvents();
    auto click = [](QListWidget* list, int row) {
        // A row outside the view has a rectangle outside the viewport, and a click there would
        // miss it, so the row is brought into view first.
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    };
    click(frame.Brands(), 1);
    // Row 1 is the first real size, below the entry for all sizes.
    click(frame.Sizes(), 1);
    ASSERT_GT(frame.Models()->count(), 0);
    click(frame.Models(), 0);
    EXPECT_FALSE(frame.Selection()->text().isEmpty()) << "the model clicked is shown";
    EXPECT_TRUE(frame.ApplyButton()->isEnabled());
    const QString chosen = frame.Models()->item(0)->text();
    TMonitorModel applied;
    // Called by the Apply button, so the model arrives here only after the click below.
    frame.OnSelected = [&](const TMonitorModel& model) { applied = model; };
    QTest::mouseClick(frame.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(applied.ModelName, chosen);
}

TEST(MonitorSelectFrame, SizeNarrowsTheModelsAndUnknownPanelRowsNeverShow)
{
    TAppSettings settings([] { return Screen; });
    TMonitorSelectFrame frame(settings);
    // Compares the lists with the built-in tables themselves, so the expected sizes and models do
    // not come from the code that fills the frame.
    for (const TBrandTable& table : BuiltInBrandTables()) {
        const QList<QListWidgetItem*> brand = frame.Brands()->findItems(QString::fromUtf8(table.BrandName), Qt::MatchExactly);
        ASSERT_EQ(brand.size(), 1) << table.BrandName;
        frame.Brands()->setCurrentItem(brand[0]);
        QStringList listedSizes;
        for (int i = 1; i < frame.Sizes()->count(); ++i)
            listedSizes << frame.Sizes()->item(i)->text().trimmed();
        // Sizes that at least one row with a known panel has. Repeats do no harm, as the list is
        // only searched.
        QStringList knownSizes;
        for (const TMonitorRow& row : table.Rows)
            if (row.PanelType != ptUnknown)
                knownSizes << TDiagonalSize{row.SizeHigh, row.SizeLow}.ToString();
        for (const TMonitorRow& row : table.Rows) {
            const QString size = TDiagonalSize{row.SizeHigh, row.SizeLow}.ToString();
            // Works in both directions: a size with a known panel has to be listed, and one with
            // unknown panels alone must not be. A size shared by both kinds is listed.
            EXPECT_EQ(listedSizes.contains(size), knownSizes.contains(size)) << table.BrandName << " " << size.toStdString();
            if (row.PanelType == ptUnknown) {
                // Goes back to all sizes, so the name is looked for in the brand's full list.
                frame.Sizes()->setCurrentRow(0);
                // A row with an unknown panel has to be missing here unless a known panel of the
                // same brand shares its size.
                EXPECT_TRUE(frame.Models()->findItems(QString::fromUtf8(row.ModelName), Qt::MatchExactly).isEmpty() ||
                            knownSizes.contains(size))
                    << row.ModelName;
            }
        }
        // One size: only its models.
        if (frame.Sizes()->count() < 2)
            continue; // a brand of unknown panels only
        frame.Sizes()->setCurrentRow(1);
        const TDiagonalSize first = TDiagonalSize::FromString(frame.Sizes()->item(1)->text().trimmed());
        int expected = 0;
        // Each true counts as 1. Sizes are compared as parsed values, so the padding of the list
        // entry plays no part.
        for (const TMonitorRow& row : table.Rows)
            expected += row.PanelType != ptUnknown && TDiagonalSize{row.SizeHigh, row.SizeLow} == first;
        EXPECT_EQ(frame.Models()->count(), expected) << table.BrandName;
    }
}

TEST(MonitorSelectFrame, StoredMonitorIsFoundDespiteLetterCase)
{
    TAppSettings settings([] { return Screen; });
    TMonitorModel stored = CatalogueModel({1920, 1080});
    ASSERT_FALSE(stored.ModelName.isEmpty());
    // Keeps the catalogue's spelling, which the lists have to show even though the stored names
    // differ in case.
    const TMonitorModel catalogueRow = stored;
    stored.BrandName = stored.BrandName.toUpper();
    stored.ModelName = stored.ModelName.toLower();
    settings.SetMonitor(stored);
    TMonitorSelectFrame frame(settings);
    ASSERT_TRUE(frame.SelectStored());
    EXPECT_EQ(frame.Brands()->currentItem()->text(), catalogueRow.BrandName);
    EXPECT_EQ(frame.Models()->currentItem()->text(), catalogueRow.ModelName);
    EXPECT_EQ(frame.Selection()->text(), catalogueRow.ToString(true));
    EXPECT_FALSE(frame.Selection()->Highlighted()) << "the stored model is the current one";
    EXPECT_FALSE(frame.ApplyButton()->isEnabled());

    TMonitorModel foreign = catalogueRow;
    // Brand and size still exist in the catalogue, so a match on those alone is not enough:
    // without the model, nothing is selected and the text stays empty.
    foreign.ModelName = "No Such Model 9000";
    settings.SetMonitor(foreign);
    TMonitorSelectFrame other(settings);
    EXPECT_FALSE(other.SelectStored());
    EXPECT_TRUE(other.Selection()->text().isEmpty());
}

TEST(MonitorSelectFrame, TheMonitorsOwnNameIsOfferedAndTakenInOneClick)
{
    TAppSettings settings([] { return Screen; });
    TMonitorSelectFrame frame(settings);
    // Needed for the checks below, because isVisible() is false for a child as long as its window
    // has not been shown.
    frame.show();
    TMonitorModel applied;
    frame.OnSelected = [&](const TMonitorModel& model) { applied = model; };
    TMonitorCatalogue catalogue;
    BuildMonitorCatalogue(catalogue);
    TMonitorModel u2720q;
    // Fills the last argument on success, so the test stops here if the catalogue lacks the model.
    ASSERT_TRUE(FindModel(catalogue, "Dell", "", "U2720Q", u2720q));
    frame.SetSuggestion(u2720q);
    ASSERT_TRUE(frame.SuggestionButton()->isVisible());
    EXPECT_EQ(frame.SuggestionText()->text(), "Your monitor says it is a " + u2720q.ToString(true) + ".");
    // This one click does the work of picking a brand, a size and a model and then applying: it
    // calls OnSelected and also moves the lists to the model.
    QTest::mouseClick(frame.SuggestionButton(), Qt::LeftButton);
    EXPECT_EQ(applied.ModelName, "U2720Q");
    EXPECT_EQ(frame.Current().ModelName, "U2720Q");
    EXPECT_EQ(frame.Models()->currentItem()->text(), "U2720Q");
    EXPECT_FALSE(frame.SuggestionButton()->isVisible()) << "offered no more once taken";
    // Nothing to offer: no EDID, an unreadable one, or a monitor the catalogue does not have.
    for (const QByteArray& edid : {QByteArray(), QByteArray(128, '\x01')}) {
        frame.SuggestFromEdid(edid);
        EXPECT_FALSE(frame.SuggestionButton()->isVisible());
    }
    frame.SetSuggestion(std::nullopt);
    EXPECT_FALSE(frame.SuggestionText()->isVisible());
}

TEST(PanelTypeSelectFrame, FortyTypesInSixFamiliesWithOledLast)
{
    TAppSettings settings([] { return Screen; });
    // With no type stored, SelectStored() finds nothing to select and says so.
    settings.SetPanelType(ptUnknown);
    TPanelTypeSelectFrame frame(settings);
    EXPECT_FALSE(frame.SelectStored());
    TGroupedListView* list = frame.List();
    ASSERT_EQ(list->GroupCount(), 6);
    int items = 0;
    QStringList families;
    for (int g = 0; g < 6; ++g) {
        items += list->ItemCount(g);
        // Takes the last word of the title, the short name in brackets.
        families << list->GroupTitle(g).section(' ', -1);
    }
    // The total over the six groups, the three OLED types included.
    EXPECT_EQ(items, 40);
    EXPECT_EQ(families, (QStringList{"(TN)", "(MVA)", "(PVA)", "(IPS)", "(PLS)", "(OLED)"}));
    EXPECT_EQ(list->ItemCount(5), 3) << "WOLED, QD-OLED and any other OLED";
    EXPECT_EQ(list->HeaderColor(), QColor(100, 200, 255));
    EXPECT_EQ(list->Model().horizontalHeaderItem(0)->text(), "Type");
    EXPECT_EQ(list->Model().horizontalHeaderItem(1)->text(), "Description");
}

// With two monitors the display settings describe each: the other monitor's device goes to the
// settings kept beside the file under its key, the primary's stays in the settings file, and the
// detector restarts only once the new device is kept.
TEST(SettingsFormMonitors, EachMonitorHasItsOwnDevice)
{
    TAppSettings live([] { return Screen; });
    live.SetProtectionEnabled(true);
    live.SetDisplayKind(dkPanelType);
    live.SetPanelType(ptIPS);
    TExtraSettings stored;
    // One list for all three callbacks, so their order can be checked as well as their number.
    std::vector<QString> events;
    TSettingsForm::TServices services;
    services.ScreenResolution = [] { return Screen; };
    services.Confirm = [](const QString&) { return true; };
    services.LoadExtra = [&] { return stored; };
    services.SaveExtra = [&](const TExtraSettings& extra) {
        stored = extra;
        events.push_back("save");
    };
    services.StopDetector = [&] { events.push_back("stop"); };
    services.StartDetector = [&] { events.push_back("start"); };
    TMonitorInfo primary, other;
    primary.Name = "DP-1";
    primary.Primary = true;
    // The primary lies on the right and is listed second below. Coming first in the chooser can
    // therefore be due only to its Primary flag, not to its position or place in the list.
    primary.Geometry = QRect(1920, 0, 1920, 1080);
    // Gives the primary the product name shown in the chooser. The other monitor has no EDID and
    // is named by its output, which also becomes its key in MonitorDevices.
    primary.Edid = lumivex::testing::EdidBlock("DEL", 0xA0C4, 1, "DELL U2720Q");
    other.Name = "HDMI-1";
    other.Geometry = QRect(0, 0, 1920, 1080);
    services.ListMonitors = [&] { return std::vector<TMonitorInfo>{other, primary}; };
    TSettingsForm form(live, services);
    form.show();
    QCoreApplication::processEvents();

    QComboBox* chooser = form.DisplayKindFrame()->MonitorChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(0), "DELL U2720Q (DP-1) (primary)");
    EXPECT_EQ(chooser->itemText(1), "HDMI-1");
    EXPECT_NE(form.ResolutionFrame(), nullptr);

    // Index 1 in the chooser is the other monitor. The choice replaces the frames, so each one is
    // asked for again from here on.
    form.ChooseDisplayMonitor(1);
    EXPECT_EQ(form.ResolutionFrame(), nullptr) << "the working resolution is the primary's";
    EXPECT_EQ(form.DisplayKindFrame()->MonitorChooser()->currentIndex(), 1);
    ASSERT_TRUE(form.PanelTypeFrame()->List()->SelectData(ptTN));
    form.PanelTypeFrame()->ApplyButton()->click();
    // Going back to the primary before OK shows that the type applied to the other monitor waits
    // in the form and does not land in the primary's settings.
    form.ChooseDisplayMonitor(0);
    EXPECT_EQ(form.WorkingCopy().PanelType(), ptIPS) << "the primary's device is its own";
    form.OkButton()->click();

    EXPECT_EQ(live.PanelType(), ptIPS);
    // Asserted before the lookups below, because operator[] would add an empty entry for a missing
    // key.
    ASSERT_EQ(stored.MonitorDevices.count("HDMI-1"), 1u);
    EXPECT_EQ(stored.MonitorDevices["HDMI-1"].PanelType, ptTN);
    EXPECT_FALSE(stored.MonitorDevices["HDMI-1"].NormallyBlack());
    // The save has to fall between stop and start, or the detector would start again with the old
    // device.
    EXPECT_EQ(events, (std::vector<QString>{"stop", "save", "start"}));

    // Shown again, the other monitor's stored device is what its settings show.
    form.show();
    QCoreApplication::processEvents();
    form.ChooseDisplayMonitor(1);
    EXPECT_EQ(form.PanelTypeFrame()->List()->SelectedData(), int(ptTN));
}

// Looking at another monitor's settings and pressing OK changes nothing: that monitor goes on
// following the primary's device, and no detector restarts. A pick left unapplied there is
// offered with that monitor's own kind of list.
TEST(SettingsFormMonitors, AMonitorOnlyShownKeepsFollowingThePrimary)
{
    TAppSettings live([] { return Screen; });
    live.SetProtectionEnabled(true);
    live.SetDisplayKind(dkMonitor);
    TExtraSettings stored;
    std::vector<QString> events, questions;
    TSettingsForm::TServices services;
    services.ScreenResolution = [] { return Screen; };
    services.Confirm = [&](const QString& question) {
        questions.push_back(question);
        // Refuses whatever is asked, so an unapplied pick stays unapplied.
        return false;
    };
    services.LoadExtra = [&] { return stored; };
    services.SaveExtra = [&](const TExtraSettings& extra) {
        stored = extra;
        events.push_back("save");
    };
    services.StopDetector = [&] { events.push_back("stop"); };
    services.StartDetector = [&] { events.push_back("start"); };
    TMonitorInfo primary, other;
    primary.Name = "DP-1";
    primary.Primary = true;
    primary.Geometry = QRect(1920, 0, 1920, 1080);
    other.Name = "HDMI-1";
    other.Geometry = QRect(0, 0, 1920, 1080);
    services.ListMonitors = [&] { return std::vector<TMonitorInfo>{primary, other}; };
    {
        TSettingsForm form(live, services);
        form.show();
        QCoreApplication::processEvents();
        form.ChooseDisplayMonitor(1);
        form.OkButton()->click();
        // An entry for this monitor, even one equal to the primary's device, would end its
        // following of the primary, so none may be created just by looking.
        EXPECT_TRUE(stored.MonitorDevices.empty()) << "nothing the user did not change";
        // Counts stops and not all events, since a save without a restart is allowed here.
        EXPECT_EQ(std::count(events.begin(), events.end(), "stop"), 0) << "no detector restarts";
    }
    // The shown monitor is described by panel type (the primary by model): a panel type picked
    // and not applied there is asked about as a panel type.
    stored.MonitorDevices["HDMI-1"].DisplayKind = dkPanelType;
    // A second form, because the entry was added after the first one had loaded its settings.
    TSettingsForm form(live, services);
    form.show();
    QCoreApplication::processEvents();
    form.ChooseDisplayMonitor(1);
    ASSERT_NE(form.PanelTypeFrame(), nullptr);
    ASSERT_TRUE(form.PanelTypeFrame()->List()->SelectData(ptTN));
    form.OkButton()->click();
    // The question list covers both forms, so this also shows that the first OK asked nothing.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("panel type")) << questions[0].toStdString();
}

// The window opens with room for the lists on a large screen, and at the size the user left it
// the next time; a hand-edited size beyond reason is not taken.
TEST(SettingsFormSize, ItOpensLargeAndAtTheSizeTheUserLeftIt)
{
    TAppSettings live([] { return Screen; });
    TExtraSettings stored;
    TSettingsForm::TServices services;
    services.ScreenResolution = [] { return Screen; };
    services.LoadExtra = [&] { return stored; };
    services.SaveExtra = [&](const TExtraSettings& extra) { stored = extra; };
    {
        TSettingsForm form(live, services);
        form.show();
        QCoreApplication::processEvents();
        const int available = form.screen()->availableGeometry().height();
        EXPECT_GE(form.height(), std::min(available, available * 4 / 5)) << "most of the screen's height";
        // Moves away from the opening size in both directions, so finding this size again cannot
        // come from the default.
        form.resize(form.width() + 40, 500);
        // Leaves as Cancel does: the settings are dropped, but the window's size is still saved.
        form.reject();
        EXPECT_EQ(stored.SettingsWindowSize, form.size()) << "kept on Cancel too";
    }
    // A separate form that shares only stored with the first, so the size has to come through
    // LoadExtra.
    TSettingsForm again(live, services);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.size(), stored.SettingsWindowSize);

    QTemporaryDir dir;
    QFile ini(dir.filePath("Lumivex.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The width is far too large and the height negative. The result has to be an invalid size,
    // which means none is remembered, and not one cut to fit.
    ini.write("[General]\nSettingsWindowSize=99999x-4\n");
    // Closed before loading, so that the text is on the disk when Load reads it.
    ini.close();
    EXPECT_FALSE(TExtraSettings::Load(dir.filePath("Lumivex.ini")).SettingsWindowSize.isValid());
}

TEST(SettingsFormMonitors, OneMonitorHasNoChooser)
{
    TAppSettings live([] { return Screen; });
    TSettingsForm::TServices services;
    services.ScreenResolution = [] { return Screen; };
    TMonitorInfo only;
    only.Name = "DP-1";
    only.Geometry = QRect(0, 0, 1920, 1080);
    services.ListMonitors = [&] { return std::vector<TMonitorInfo>{only}; };
    TSettingsForm form(live, services);
    form.show();
    QCoreApplication::processEvents();
    // With one monitor listed there is nothing to choose, so callers of MonitorChooser() have to
    // expect null.
    EXPECT_EQ(form.DisplayKindFrame()->MonitorChooser(), nullptr);
}
