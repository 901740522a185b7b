/*
 * Brings the application's windows into named, filled scenes and finds the controls in them that
 * cannot be read or clicked whole. TSceneStage first lays out a sample lesson, a word list and a
 * video clip; Show then turns a name from SceneNames into an open window, driving the main window
 * with clicks and keys, and returns the window together with the form to look at. FaultsOfControls
 * takes such a view and measures the form's controls in the window's coordinates. The stage owns
 * the windows and the check results they point to, so a view is good only while its stage lives. A
 * scene that cannot be reached gives an empty view.
 */
#include "InventoryScenes.h"

#include "AudioDevice.h"
#include "FileDialogs.h"
#include "Graphics.h"
#include "QtTranslations.h"
#include "UDataOperaterFun.h"
#include "UDictationCheck.h"
#include "UDictationEditor.h"
#include "UDictationScreen.h"
#include "UFrmAudioCutSet.h"
#include "UFrmFreeCheck.h"
#include "UFrmInputEdit.h"
#include "UFrmLogin.h"
#include "UFrmMain.h"
#include "UFrmSelectDir.h"
#include "UFrmSelectKeJianDir.h"
#include "UFrmVWordMake.h"
#include "UPiboVideoClass.h"
#include "DSGraph.h"
#include "RichDocControls.h"
#include "UFileFailure.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UFrmWordMake.h"
#include "UFrmSingleCheck.h"
#include "UFrmStudyRecord.h"
#include "UFreeDictation.h"
#include "UPiboComponent.h"
#include "UStudyScreen.h"
#include "USingleDictation.h"
#include "UTranslateScreen.h"
#include "UWebLinks.h"
#include "VideoFixtures.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QFileSystemModel>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitterHandle>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// The bare name, without an extension: the tree lists the lesson under it, the file in the library
// adds .pibo, and the dictation results add .wav.
const QString SampleLesson = QStringLiteral("第一课-谈季节");
// Three cues of one second each. Their English lines are repeated in ClipLines, which Show types
// as answers and looks up among the word tiles, so the two have to be changed together.
const QByteArray ClipSubtitle("1\r\n00:00:00,000 --> 00:00:01,000\r\nRed is a warm colour\r\n红色是暖色\r\n\r\n"
                              "2\r\n00:00:01,000 --> 00:00:02,000\r\nGreen is the colour of spring\r\n绿色是春天的颜色\r\n\r\n"
                              "3\r\n00:00:02,000 --> 00:00:03,000\r\nBlue is cold and calm\r\n蓝色冷静\r\n\r\n");

// Names a widget by class and object name for the failure messages. Null is accepted and gives
// "(none)".
QString Describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    const QString name = widget->objectName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                          name.isEmpty() ? QStringLiteral("(no name)") : name);
}

// Types text into the widget that has the keyboard (a key press and release
// per character), then Enter when asked.
void Type(QWidget* widget, const QString& text, bool enter)
{
    widget->setFocus();
    QTest::keyClicks(widget, text);
    if (enter)
        QTest::keyClick(widget, Qt::Key_Return);
    // Lets the screen react to the keys before the caller types the next line or looks at the
    // result.
    ProcessEvents();
}

// Checks two typed answers against the five lesson lines. The first misspells "welcome" and drops
// the punctuation, the second has "we're" for "we are" and "favorite season" for "favourite
// seasons", so the result has mistakes to show. The other three answers are padded as empty
// strings, which gives one answer per line.
TSingleCheckTotalRes SampleSingleResult()
{
    const QStringList lines = SampleLessonLines();
    TSingleCheckTotalRes res;
    ResetSingleTest(res, SampleLesson + QStringLiteral(".wav"), lines);
    QStringList answers{QStringLiteral("Good morning everyone and welcom to our English class"),
                        QStringLiteral("Today we're going to talk about our favorite season")};
    while (answers.size() < lines.size())
        answers << QString();
    CheckAllSingle(res, SampleLesson + QStringLiteral(".wav"), answers, QStringLiteral("00:03:25"));
    return res;
}

}  // namespace

// A dark palette as the desktops' dark themes give it (KDE's Breeze Dark,
// much like GNOME's Adwaita-dark and qt6ct's darker colour scheme).
QPalette DarkPalette()
{
    QPalette dark;
    // Active and inactive windows get the same colour. A null disabled colour means that the role
    // looks the same when disabled: Window stays #31363b, while WindowText goes from #eff0f1 to
    // #6e7175.
    const auto set = [&dark](QPalette::ColorRole role, const char* active, const char* disabled) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            dark.setColor(group, role, QColor(QString::fromLatin1(active)));
        dark.setColor(QPalette::Disabled, role, QColor(QString::fromLatin1(disabled ? disabled : active)));
    };
    set(QPalette::Window, "#31363b", nullptr);
    set(QPalette::WindowText, "#eff0f1", "#6e7175");
    set(QPalette::Base, "#232629", nullptr);
    set(QPalette::AlternateBase, "#2c3034", nullptr);
    set(QPalette::Text, "#eff0f1", "#656768");
    set(QPalette::PlaceholderText, "#8a8d90", "#656768");
    set(QPalette::Button, "#3b4045", nullptr);
    set(QPalette::ButtonText, "#eff0f1", "#727679");
    set(QPalette::BrightText, "#ffffff", nullptr);
    set(QPalette::Light, "#474d54", nullptr);
    set(QPalette::Midlight, "#3b4046", nullptr);
    set(QPalette::Mid, "#2b2f33", nullptr);
    set(QPalette::Dark, "#1a1d1f", nullptr);
    set(QPalette::Shadow, "#101213", nullptr);
    set(QPalette::Highlight, "#3daee9", "#31363b");
    set(QPalette::HighlightedText, "#fcfcfc", "#eff0f1");
    set(QPalette::ToolTipBase, "#31363b", nullptr);
    set(QPalette::ToolTipText, "#eff0f1", nullptr);
    set(QPalette::Link, "#1d99f3", nullptr);
    set(QPalette::LinkVisited, "#9b59b6", nullptr);
    return dark;
}

// The text of the sample lesson, line by line. Show types from it, and takes its first three lines
// for the study records, so it may not become shorter than that.
QStringList SampleLessonLines()
{
    return {QStringLiteral("Good morning, everyone, and welcome to our English class."),
            QStringLiteral("Today we are going to talk about our favourite seasons."),
            QStringLiteral("I like autumn best, because the air is cool and the sky is clear."),
            QStringLiteral("My sister prefers summer, when she can swim in the lake."),
            QStringLiteral("Which season do you like, and why?")};
}

QStringList ClipLines()
{
    return {QStringLiteral("Red is a warm colour"), QStringLiteral("Green is the colour of spring"),
            QStringLiteral("Blue is cold and calm")};
}

// Clicks pos, given in the widget's own coordinates, but only where a user could: each check that
// fails adds a test failure with its reason and returns false without a click. True says that the
// click was delivered and its events were processed, not that it had the effect wanted; callers
// check that themselves.
bool ClickAt(QWidget* widget, const QPoint& pos)
{
    if (!widget) {
        ADD_FAILURE() << "no control to click";
        return false;
    }
    const QString name = Describe(widget);
    if (!widget->isVisible()) {
        ADD_FAILURE() << name.toStdString() << " cannot be clicked: it is not visible";
        return false;
    }
    if (widget->width() <= 0 || widget->height() <= 0) {
        ADD_FAILURE() << name.toStdString() << " cannot be clicked: it has no size (" << widget->width() << " x "
                      << widget->height() << ")";
        return false;
    }
    if (!widget->isEnabled()) {
        ADD_FAILURE() << name.toStdString() << " cannot be clicked: it is disabled";
        return false;
    }
    // This button class has an enabled state of its own beside QWidget's, so one that passed
    // isEnabled() may still be drawn as disabled.
    if (const auto* button = qobject_cast<TPiboSpeedButton*>(widget); button && !button->ButtonEnabled()) {
        ADD_FAILURE() << name.toStdString() << " cannot be clicked: it shows its disabled picture";
        return false;
    }
    QWidget* window = widget->window();
    // The test click below goes straight to the widget, past the window system, so a modal window
    // in front has to be looked for here.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        ADD_FAILURE() << name.toStdString() << " cannot be clicked: the modal window " << Describe(modal).toStdString()
                      << " is in front of it";
        return false;
    }
    const QPoint inWindow = widget->mapTo(window, pos);
    // The rectangle starts at 0 and includes its last pixel: in a window 640 wide, x from 0 to 639
    // is inside.
    if (!window->rect().contains(inWindow)) {
        ADD_FAILURE() << name.toStdString() << " cannot be clicked: the point lies outside its window";
        return false;
    }
    QWidget* hit = window->childAt(inWindow);
    // childAt gives null where no child lies under the point. The window itself takes the click
    // then, which is the normal case when the widget is the window.
    if (!hit)
        hit = window;
    // A child of the widget counts as the widget: a click on a label inside a panel is still a
    // click on the panel. Anything else found here would take the click in its place.
    if (hit != widget && !widget->isAncestorOf(hit)) {
        ADD_FAILURE() << name.toStdString() << " cannot be clicked: " << Describe(hit).toStdString()
                      << " lies over it";
        return false;
    }
    // The pointer comes over the point first (controls that follow the
    // hover, such as the word tiles, know what is under it), then clicks.
    const QPoint at = hit->mapFrom(window, inWindow);
    QTest::mouseMove(hit, at);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, at);
    ProcessEvents();
    return true;
}

// Null is passed on, so that ClickAt reports it. The centre is rounded down: a widget of 100 x 30
// is clicked at 49,14.
bool ClickAtCentre(QWidget* widget)
{
    return ClickAt(widget, widget ? widget->rect().center() : QPoint());
}

// A widget's place among the windows' widgets, the same in every run of a
// scene: object names, or the class and its number among its siblings.
QString PathOf(const QWidget* widget, const QWidget* window)
{
    // Walks up from the widget and stops below the window, whose own path is therefore empty. An
    // unnamed widget is numbered from 0 among the siblings of exactly its class: the third unnamed
    // QLabel of panTop, with no other QLabel before it, becomes "panTop/QLabel#2".
    QStringList parts;
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        QString part = w->objectName();
        if (part.isEmpty()) {
            const char* cls = w->metaObject()->className();
            int index = 0;
            if (const QObject* parent = w->parent())
                for (const QObject* sibling : parent->children()) {
                    if (sibling == w)
                        break;
                    // Named siblings of the class are counted too, so giving one a name does not
                    // renumber the others.
                    if (qstrcmp(sibling->metaObject()->className(), cls) == 0)
                        ++index;
                }
            part = QStringLiteral("%1#%2").arg(QString::fromLatin1(cls)).arg(index);
        }
        parts.prepend(part);
    }
    return parts.join(u'/');
}

// A child that is a window of its own, such as a menu or a dialog with a parent, is not part of
// this window's layout and does not count as drawn in it.
bool Drawn(const QWidget* w)
{
    return w->isVisible() && !w->isWindow() && w->width() > 0 && w->height() > 0;
}

// The widget has to be the window or lie somewhere below it, as mapTo requires.
QRect InWindow(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

QString Where(const QString& path, const QRect& r)
{
    return QStringLiteral("%1 (%2 x %3 at %4,%5)").arg(path).arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// A control the learner reads or clicks: a label or button with text, a
// skinned button or check box.
bool IsControl(const QWidget* w)
{
    // The first class that matches decides. A label without text has nothing to read and is left
    // out, and so is a button with neither text nor icon.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty();
    if (qobject_cast<const QLineEdit*>(w))
        return true;
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return !button->text().isEmpty() || !button->icon().isNull();
    return qobject_cast<const TPiboSpeedButton*>(w) || qobject_cast<const TPiboCheckBox*>(w) ||
           qobject_cast<const TPiboMainButton*>(w) || qobject_cast<const TPiboPageButton*>(w);
}

// What keeps a control from being read or clicked whole: its text larger
// than its place, a part outside its parents or under a sibling, a click at
// its centre landing elsewhere.
QStringList ControlFaults(QWidget* w, QWidget* window, int heightSlack)
{
    // heightSlack is the number of pixels a control may be lower than its text needs. The width
    // gets no such allowance.
    QStringList faults;
    QSize needed;
    // needed stays invalid, and the size test below is skipped, for a label that wraps its words
    // (its height depends on its width) and for controls that are none of these three classes.
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (!label->wordWrap())
            needed = label->sizeHint();
    } else if (qobject_cast<const QAbstractButton*>(w)) {
        needed = w->minimumSizeHint();
    } else if (qobject_cast<const QLineEdit*>(w)) {
        // A line of its font, at least.
        needed = QSize(1, w->fontMetrics().height());
    }
    // With a slack of 2, a control 18 high whose text needs 20 passes (18 + 2 is not below 20),
    // and one 17 high is a fault.
    if (needed.isValid() && (w->width() < needed.width() || w->height() + heightSlack < needed.height()))
        faults << QStringLiteral("its text needs %1 x %2").arg(needed.width()).arg(needed.height());
    const QRect rect = InWindow(w, window);
    // Goes up level by level to the window. The control's whole rectangle is compared at each
    // level, so a grandparent that cuts it off is found, and so is a widget lying over one of its
    // parents. The widget has to be inside the window, or the walk would run past the top.
    for (const QWidget* level = w; level != window; level = level->parentWidget()) {
        const QWidget* parent = level->parentWidget();
        if (!InWindow(parent, window).contains(rect))
            faults << QStringLiteral("cut off by %1").arg(PathOf(parent, window));
        const QObjectList& siblings = parent->children();
        // Qt stacks siblings in the order of the children list, so those after this one lie above
        // it.
        for (qsizetype i = siblings.indexOf(level) + 1; i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings[i]);
            // A thin splitter handle reaches a few pixels over its neighbours so that it can be
            // grabbed; that overlap is not a fault. Children that are not widgets give null here
            // and are passed over.
            if (above && Drawn(above) && !qobject_cast<const QSplitterHandle*>(above) &&
                InWindow(above, window).intersects(rect))
                faults << QStringLiteral("covered by %1").arg(PathOf(above, window));
        }
    }
    // A control that lets the mouse through is meant to have its clicks land elsewhere, so the
    // test is left out for it.
    if (!w->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        QWidget* hit = window->childAt(rect.center());
        // A null hit is the bare window. isAncestorOf gives false for null, so this is reported as
        // well.
        if (hit != w && !w->isAncestorOf(hit))
            faults << QStringLiteral("a click at its centre reaches %1").arg(hit ? PathOf(hit, window) : QStringLiteral("the window"));
    }
    return faults;
}

// Every fault of every control of the form, by the control's place.
QMap<QString, QStringList> FaultsOfControls(const TSceneView& view, int heightSlack)
{
    // Pending layout and show events are worked off first, so that the sizes measured are the
    // final ones.
    ProcessEvents();
    QMap<QString, QStringList> faults;
    QList<QWidget*> widgets = view.Form->findChildren<QWidget*>();
    // findChildren leaves out the form itself, which may be a control or not; it goes through the
    // same filter as the others.
    widgets.prepend(view.Form);
    for (QWidget* w : widgets) {
        // Widgets that belong to another window are skipped here, since their position cannot be
        // mapped into view.Window.
        if (!Drawn(w) || w->window() != view.Window || !IsControl(w))
            continue;
        // A control without faults gets no entry, so an empty map means that none was found. The
        // key holds path, size, position and class, and the map sorts by it, which keeps a report
        // in a stable order.
        for (const QString& fault : ControlFaults(w, view.Window, heightSlack))
            faults[QStringLiteral("%1 %2").arg(Where(PathOf(w, view.Window), InWindow(w, view.Window)),
                                               QString::fromLatin1(w->metaObject()->className()))]
                << fault;
    }
    return faults;
}

// Prepares what the scenes share, before any window is made. A file that cannot be copied is
// reported as a failure but does not stop the constructor, so later failures of the same test may
// follow from it.
TSceneStage::TSceneStage()
{
    // As both programs do at start-up: Qt's own dialogs in Chinese, and in
    // the layouts' font.
    InstallQtTranslations();
    UseLayoutFontAsDefault();
    RegisterStudyScreens();
    // The audio code uses the stage's member from here on; the destructor takes it away again once
    // the windows are gone.
    SetAudioSystem(&System);
    // The sample lesson in the library, as the build ships it.
    const QString lesson = Env.File(QStringLiteral("audio/示例课程/") + SampleLesson + QStringLiteral(".pibo"));
    // QFile::copy makes no folders and does not overwrite a file, so the folder has to be there
    // and the lesson must not be.
    QDir().mkpath(QFileInfo(lesson).absolutePath());
    EXPECT_TRUE(QFile::copy(QStringLiteral(PIBO_SAMPLE_AUDIO_LESSON), lesson))
        << "the sample lesson is missing: " PIBO_SAMPLE_AUDIO_LESSON;
    // The word list the build ships, for the spelling marks of the dictation editors.
    const QString words = QStringLiteral("data/dict/english.1-0-0.dic");
    EXPECT_TRUE(QFile::copy(QStringLiteral(PIBO_BUILT_PROGRAM_FOLDER) + words, Env.File(words)));
    // A three-second video clip (red, green, blue) with its subtitles.
    FClip = Env.File(QStringLiteral("media/colours.avi"));
    QDir().mkpath(QFileInfo(FClip).absolutePath());
    EXPECT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.avi")), FClip));
    // The subtitles lie beside the clip under the same base name, colours.
    Env.Write(QStringLiteral("media/colours.srt"), ClipSubtitle);
    // SystemPara is global and outlives a stage, so the flag is cleared for the scenes to come.
    SystemPara.IsPlaying = false;
}

// Takes the windows down in the reverse order of their making, ahead of the main window, because
// some dialogs were constructed with a pointer to it. The audio system goes last, as windows may
// still use it while they close.
TSceneStage::~TSceneStage()
{
    while (!FWindows.empty()) {
        FWindows.back().reset();
        FWindows.pop_back();
    }
    if (FMain) {
        // The main window is closed and its events are worked off while it is still registered; it
        // is unregistered before it is destroyed, so that no later lookup finds a dead form.
        FMain->close();
        ProcessEvents();
        SetMainForm(nullptr);
        FMain.reset();
    }
    ProcessEvents();
    SetAudioSystem(nullptr);
}

// Takes over a window until the stage ends and returns a plain pointer of its own type, so that a
// caller can go on filling it in. The caller must not delete it.
template <typename T>
T* TSceneStage::Keep(std::unique_ptr<T> window)
{
    T* raw = window.get();
    FWindows.push_back(std::move(window));
    return raw;
}

// Made at the first call and the same window afterwards. It is registered as the main form before
// it is shown, and the clip is added once it is up, so the media list holds it in every scene that
// uses this window.
TFrmMain* TSceneStage::Main()
{
    if (!FMain) {
        FMain = std::make_unique<TFrmMain>();
        SetMainForm(FMain.get());
        FMain->show();
        ProcessEvents();
        FMain->AddMediaFile(FClip);
        ProcessEvents();
    }
    return FMain.get();
}

// Opens a study screen as a user does: the page of the list, the file in its tree, then the mode
// button. Returns the screen, which belongs to the main window, or null when a step fails.
QWidget* TSceneStage::OpenMode(int mode, bool video)
{
    TFrmMain* main = Main();
    QTreeWidget* tree = nullptr;
    QTreeWidgetItem* item = nullptr;
    if (video) {
        if (!ClickAtCentre(main->ppbMedia))
            return nullptr;
        tree = main->tvMedia;
        item = FindTreeItem(tree, {QStringLiteral("视频文件"), QFileInfo(FClip).fileName()});
    } else {
        if (!ClickAtCentre(main->ppbKeJian))
            return nullptr;
        tree = main->tvMain;
        item = FindTreeItem(tree, {QStringLiteral("音频课件"), QStringLiteral("示例课程"), SampleLesson});
    }
    if (!item) {
        ADD_FAILURE() << "the " << (video ? "clip" : "sample lesson") << " is not listed in the main window";
        return nullptr;
    }
    tree->setCurrentItem(item);
    // In the order of the mode numbers, which count from 1: mode 2 is buttons[1], pmbDanJu. The
    // range is tested below before the index is used.
    const QList<TPiboMainButton*> buttons{main->pmbLiuLan, main->pmbDanJu, main->pmbtZiYou, main->pmbKouYu,
                                          main->pmbFanYi, main->pmbZhiZuo};
    if (mode < 1 || mode > buttons.size() || !ClickAtCentre(buttons[mode - 1]))
        return nullptr;
    const QString name = TFrmMain::ScreenFormName(mode, video ? 1 : 0);
    // The screen is looked up by its form name among the direct children of the client panel.
    // Finding it is not enough: it also has to be visible, or the click did not bring it up. The
    // messages the program showed meanwhile go into the failure, as they may tell why.
    QWidget* screen = main->panFormClient->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (!screen || !screen->isVisible()) {
        ADD_FAILURE() << "the mode button did not open " << name.toStdString() << "; messages: "
                      << Dialogs.Infos.join(QStringLiteral(" / ")).toStdString();
        return nullptr;
    }
    ProcessEvents();
    return screen;
}

// Uses show(), which returns at once, so the caller can fill in the dialog while it is open.
// Without a form the dialog is both the window and the form of the view.
TSceneView TSceneStage::ShowDialog(QWidget* dialog, QWidget* form)
{
    dialog->show();
    ProcessEvents();
    return TSceneView{dialog, form ? form : dialog};
}

// Each name needs its branch in Show, which reports an unknown one as a failure. The names also
// become test names through SceneTestName, so two of them may not differ in punctuation alone.
QStringList TSceneStage::SceneNames()
{
    return {QStringLiteral("FrmLogin"),
            QStringLiteral("FrmMain"),
            QStringLiteral("FrmMain-Settings"),
            QStringLiteral("FrmMain-Media"),
            QStringLiteral("FrmMain-Recent"),
            QStringLiteral("FrmBrowseRecite"),
            QStringLiteral("FrmVideoBrowseRecite"),
            QStringLiteral("FrmSingleSentence"),
            QStringLiteral("FrmVSingleSentence"),
            QStringLiteral("FrmFreeSentence"),
            QStringLiteral("FrmVFreeSentence"),
            QStringLiteral("FrmStudySpeak"),
            QStringLiteral("FrmVStudySpeak"),
            QStringLiteral("FrmTranslateTrain"),
            QStringLiteral("FrmVTranslateTrain"),
            QStringLiteral("FrmWordMake"),
            QStringLiteral("FrmSingleCheck"),
            QStringLiteral("FrmSingleCheck-Row"),
            QStringLiteral("FrmFreeCheck"),
            QStringLiteral("FrmStudyRecord"),
            QStringLiteral("FrmStudyRecord-Speak"),
            QStringLiteral("FrmStudyRecord-Transfer"),
            QStringLiteral("FrmStudyRecord-Sentence"),
            QStringLiteral("FrmAudioCutSet"),
            QStringLiteral("FrmShowInfo"),
            QStringLiteral("FrmShowInfo-Lines"),
            QStringLiteral("FrmShowInfo-SaveFailure"),
            QStringLiteral("FrmShowQuestionInfo"),
            QStringLiteral("FrmInputEdit"),
            QStringLiteral("FrmSelectDir"),
            QStringLiteral("FrmSelectKeJianDir"),
            QStringLiteral("FrmVWordMake"),
            QStringLiteral("QtOpenDialog")};
}

// Compares the name with one scene after another; the first branch that fits returns the view.
// Scenes leave their users, records and open windows behind in the stage, so a second call on the
// same stage starts from another state than the first.
TSceneView TSceneStage::Show(const QString& scene)
{
    // For a screen inside the main window: the window of the view is the main window, the form is
    // the screen. The view is empty when OpenMode fails.
    const auto hosted = [this](int mode, bool video) -> TSceneView {
        QWidget* screen = OpenMode(mode, video);
        return screen ? TSceneView{Main(), screen} : TSceneView{};
    };

    if (scene == QStringLiteral("FrmLogin")) {
        TUserInfo other;
        other.UserName = QStringLiteral("Alice");
        other.UserPass = QStringLiteral("402719");
        EXPECT_TRUE(AddUser(other));
        TUserInfo user;
        // The second account is the current user of SystemPara. It alone gets a first use and a
        // last login, with fixed dates, so that the window looks the same in every run.
        user.UserName = SystemPara.UserInfo.UserName;
        user.UserPass = QStringLiteral("402719");
        EXPECT_TRUE(AddUser(user));
        EXPECT_TRUE(UpdateFirstUseTime(user.UserName, QDateTime(QDate(2026, 9, 1), QTime(8, 0))));
        EXPECT_TRUE(UpdateLastLoginTime(user.UserName, QDateTime(QDate(2026, 12, 10), QTime(19, 30))));
        return ShowDialog(Keep(std::make_unique<TFrmLogin>()));
    }
    if (scene == QStringLiteral("FrmMain")) {
        TFrmMain* main = Main();
        return TSceneView{main, main};
    }
    if (scene == QStringLiteral("FrmMain-Settings")) {
        TFrmMain* main = Main();
        if (!ClickAtCentre(main->labSet))
            return {};
        if (!main->pmSet->isVisible()) {
            ADD_FAILURE() << "设置 opened no menu";
            return {};
        }
        // An open menu is a window of its own, so it stands for both parts of the view instead of
        // the main window.
        return TSceneView{main->pmSet, main->pmSet};
    }

    if (scene == QStringLiteral("FrmMain-Media") || scene == QStringLiteral("FrmMain-Recent")) {
        TFrmMain* main = Main();
        if (scene.endsWith(QStringLiteral("Recent"))) {
            // Two files opened: the lesson and the clip, so both groups list one.
            if (!OpenMode(1, false) || !OpenMode(1, true))
                return {};
            // A study screen is still open after OpenMode, so labMain is clicked before the button
            // of the list.
            if (!ClickAtCentre(main->labMain))
                return {};
        }
        if (!ClickAtCentre(scene.endsWith(QStringLiteral("Recent")) ? main->ppbRecent : main->ppbMedia))
            return {};
        return TSceneView{main, main};
    }

    // Both lists follow the mode numbers 1 to 5, so a name's place in its list gives its mode.
    // Mode 6, the lesson maker, has its own branches further down.
    const QStringList screens{QStringLiteral("FrmBrowseRecite"), QStringLiteral("FrmSingleSentence"),
                              QStringLiteral("FrmFreeSentence"), QStringLiteral("FrmStudySpeak"),
                              QStringLiteral("FrmTranslateTrain")};
    const QStringList videoScreens{QStringLiteral("FrmVideoBrowseRecite"), QStringLiteral("FrmVSingleSentence"),
                                   QStringLiteral("FrmVFreeSentence"), QStringLiteral("FrmVStudySpeak"),
                                   QStringLiteral("FrmVTranslateTrain")};
    const bool video = videoScreens.contains(scene);
    // "FrmFreeSentence" is at index 2 and gives mode 3. A name in neither list gives -1 + 1 = 0
    // and goes on to the scenes below.
    const int mode = int((video ? videoScreens : screens).indexOf(scene)) + 1;
    if (mode > 0) {
        TSceneView view = hosted(mode, video);
        if (!view)
            return view;
        const QStringList english = video ? ClipLines() : SampleLessonLines();
        // A screen that matches none of the three casts is returned as it opened.
        if (auto* single = qobject_cast<TSingleDictationScreen*>(view.Form)) {
            // Two answers typed, each ended with Enter, the third row current.
            single->Timer->stop();
            // Six characters less drop the last word of either text: "class." from the lesson's
            // first line, "colour" from the clip's. The second answer differs from its line in
            // upper and lower case alone.
            Type(single->InputWidget, english[0].left(english[0].size() - 6), true);
            Type(single->InputWidget, english[1].toLower(), true);
        } else if (auto* free = qobject_cast<TFreeDictationScreen*>(view.Form)) {
            free->Timer->stop();
            Type(free->rdeEditWidget, english[0], true);
            // Half a line without Enter leaves the learner in the middle of typing: of the 55
            // characters of the lesson's second line, the first 27 are typed, "Today we are going
            // to talk ".
            Type(free->rdeEditWidget, english[1].left(english[1].size() / 2), false);
        } else if (auto* translate = qobject_cast<TTranslateScreen*>(view.Form)) {
            // The first two words of the sentence placed, by clicking their tiles.
            translate->Timer->stop();
            const QStringList words = english[0].split(u' ', Qt::SkipEmptyParts);
            for (int w = 0; w < 2; ++w) {
                // The tiles are fetched anew for each word, since placing one may change them; for
                // the same reason the loop is left right after the click.
                const TPiboWordItems& tiles = translate->ppwSur->WordItems();
                for (const TPiboWordItem& tile : tiles) {
                    // The sentence was split at spaces alone, so a tile has to carry its
                    // punctuation to match: "Good", then "morning,".
                    if (tile.Visible && tile.Word == words[w]) {
                        // Right and Bottom lie one past the tile, while QRect takes its last pixel
                        // as the corner, hence the -1: Left 10 and Right 50 give the columns 10 to
                        // 49.
                        const QRect r(QPoint(tile.Rect.Left, tile.Rect.Top), QPoint(tile.Rect.Right - 1, tile.Rect.Bottom - 1));
                        ClickAt(translate->ppwSur, r.center());
                        break;
                    }
                }
            }
        }
        return view;
    }

    if (scene == QStringLiteral("FrmWordMake")) {
        // The sample lesson in the maker, the caret on its third line.
        TSceneView view = hosted(6, false);
        if (auto* maker = qobject_cast<TFrmWordMake*>(view.Form)) {
            maker->rdeEdit->setFocus();
            // Lines count from 0 here. Start and end are the same place, so this is a caret and
            // selects nothing.
            maker->rdeEdit->SetSelectionBounds(2, 1, 2, 1);
            ProcessEvents();
        }
        return view;
    }
    if (scene == QStringLiteral("FrmSingleCheck") || scene == QStringLiteral("FrmSingleCheck-Row")) {
        // The dialog gets a pointer to the result, so the result is kept in FResults and not in a
        // local variable that would be gone when Show returns.
        TSingleCheckTotalRes& res = FResults.emplace_back(SampleSingleResult());
        auto dialog = std::make_unique<TFrmSingleCheck>();
        dialog->CheckRes = &res;
        // The -Row scene passes row 0, the answer with the misspelled word; the plain scene passes
        // -1.
        dialog->RowIndex = scene.endsWith(QStringLiteral("-Row")) ? 0 : -1;
        return ShowDialog(Keep(std::move(dialog)));
    }
    if (scene == QStringLiteral("FrmFreeCheck")) {
        TSingleCheckTotalRes& res = FResults.emplace_back();
        // Two typed lines against a lesson of five, with "glass" for "class" in the first and
        // "favourite" left out of the second. Unlike the single-sentence answers they are not
        // padded.
        const QStringList lines{QStringLiteral("Good morning everyone and welcome to our English glass."),
                                QStringLiteral("Today we are going to talk about our seasons.")};
        ResetFreeTest(res, SampleLesson + QStringLiteral(".wav"), SampleLessonLines());
        CheckAllFree(res, SampleLesson + QStringLiteral(".wav"), lines, QStringLiteral("00:04:10"));
        auto dialog = std::make_unique<TFrmFreeCheck>();
        dialog->CheckRes = &res;
        dialog->TypedLines = lines;
        return ShowDialog(Keep(std::move(dialog)));
    }
    // Four scenes share this branch and the same records; they differ in the page opened at the
    // end. Three records of each kind are added, with fixed dates and values that change from row
    // to row.
    if (scene.startsWith(QStringLiteral("FrmStudyRecord"))) {
        const QString user = SystemPara.UserInfo.UserName;
        for (int i = 0; i < 3; ++i) {
            TSingleDictateRecord dictation;
            dictation.Name = user;
            // Gives 60%, 75% and 90%.
            dictation.Accuracy = QStringLiteral("%1%").arg(60 + 15 * i);
            dictation.DictateTime = QDateTime(QDate(2026, 12, 8 + i), QTime(20, 15, 0));
            dictation.CostTime = 300 + 40 * i;
            dictation.KeJianName = SampleLesson + QStringLiteral(".pibo");
            EXPECT_TRUE(AddSingleDictateRecord(dictation));
            TStudySpeakRecord speak;
            speak.Name = user;
            speak.RecordTime = QDateTime(QDate(2026, 12, 8 + i), QTime(21, 0, 0));
            speak.CostTime = 4 + i;
            // The size grows with CostTime: 4 gives 2822400 and 6 gives 4233600.
            speak.RecordFileSize = 705600 * (4 + i);
            speak.Content = SampleLessonLines()[i];
            EXPECT_TRUE(AddStudySpeakRecord(speak));
            TTranslateRecord transfer;
            transfer.Name = user;
            transfer.WordCount = 10;
            // Ten words placed in 10, 11 and 12 moves, with 100%, 90% and 80% written beside them;
            // the accuracy is set here, not worked out from the moves.
            transfer.MoveCount = 10 + i;
            transfer.Accuracy = QStringLiteral("%1%").arg(100 - 10 * i);
            transfer.Sentence = SampleLessonLines()[i];
            transfer.EndTime = QDateTime(QDate(2026, 12, 9), QTime(18, 10 + i, 0));
            transfer.CostTime = 25 + i;
            transfer.KeJianName = SampleLesson;
            EXPECT_TRUE(AddTransferRecord(transfer));
            TSentenceList sentence;
            sentence.Name = user;
            sentence.FileName = SampleLesson + QStringLiteral(".wav");
            sentence.English = SampleLessonLines()[i];
            sentence.China = QStringLiteral("第%1句").arg(i + 1);
            sentence.OperateTime = QDateTime(QDate(2026, 12, 9), QTime(18, 30 + i, 0));
            EXPECT_TRUE(AddSentenceList(sentence));
        }
        TSceneView view = ShowDialog(Keep(std::make_unique<TFrmStudyRecord>(Main())));
        // The cast holds because ShowDialog was given no form, so the form is the dialog made in
        // the line above.
        auto* records = static_cast<TFrmStudyRecord*>(view.Form);
        // The rows come from the event loop after the window shows.
        if (!RunEventsUntil([records] { return !records->Loading(); }, 20000))
            return {};
        // The plain scene name ends in none of the three and gives null: the window stays on the
        // page it opened with.
        TPiboSpeedButton* page = scene.endsWith(QStringLiteral("-Speak"))      ? records->psbSpeak
                                 : scene.endsWith(QStringLiteral("-Transfer")) ? records->psbTransfer
                                 : scene.endsWith(QStringLiteral("-Sentence")) ? records->psbSentence
                                                                               : nullptr;
        if (page && !ClickAtCentre(page))
            return {};
        return view;
    }
    if (scene == QStringLiteral("FrmAudioCutSet"))
        return ShowDialog(Keep(std::make_unique<TFrmAudioCutSet>(Main())));
    if (scene == QStringLiteral("FrmShowInfo")) {
        auto dialog = std::make_unique<TFrmShowInfo>();
        dialog->SetInfo(QStringLiteral("加入句库成功！"));
        return ShowDialog(Keep(std::move(dialog)));
    }
    if (scene == QStringLiteral("FrmShowInfo-Lines")) {
        // A failure whose reason is on its second line.
        auto dialog = std::make_unique<TFrmShowInfo>();
        dialog->SetInfo(QStringLiteral("WaveInOpen:\nNo wave-in device is present (没有找到录音设备)"));
        return ShowDialog(Keep(std::move(dialog)));
    }
    if (scene == QStringLiteral("FrmShowInfo-SaveFailure")) {
        // A save that failed: the file and why, on a line of their own.
        auto dialog = std::make_unique<TFrmShowInfo>();
        // strerror gives the system's own words for a full disk, in the locale's encoding, hence
        // fromLocal8Bit. Those words depend on the system the test runs on.
        dialog->SetInfo(SaveFailureText(QStringLiteral("导出MP3文件失败！"),
                                        QStringLiteral("/home/学员/我的录音/第一课-我的一天.mp3"),
                                        QString::fromLocal8Bit(std::strerror(ENOSPC))));
        return ShowDialog(Keep(std::move(dialog)));
    }
    if (scene == QStringLiteral("FrmShowQuestionInfo")) {
        auto dialog = std::make_unique<TFrmShowQuestionInfo>();
        dialog->SetInfo(QStringLiteral("确定要删除？"));
        return ShowDialog(Keep(std::move(dialog)));
    }
    if (scene == QStringLiteral("FrmInputEdit")) {
        auto dialog = std::make_unique<TFrmInputEdit>();
        dialog->SetTitle(QStringLiteral("添加目录"));
        dialog->SetInputCaption(QStringLiteral("请输入目录名称"));
        // Typed after the stage's answerer has seen the dialog come up.
        TFrmInputEdit* shown = Keep(std::move(dialog));
        const TSceneView view = ShowDialog(shown);
        shown->ediInput->setText(QStringLiteral("第二单元"));
        ProcessEvents();
        return view;
    }
    if (scene == QStringLiteral("FrmSelectDir")) {
        auto dialog = std::make_unique<TFrmSelectDir>();
        // The last top-level folder is shown open and the first one is selected. An empty tree is
        // shown as it is, since topLevelItem would give null.
        if (dialog->tvDir->topLevelItemCount() > 0) {
            dialog->tvDir->expandItem(dialog->tvDir->topLevelItem(dialog->tvDir->topLevelItemCount() - 1));
            dialog->tvDir->setCurrentItem(dialog->tvDir->topLevelItem(0));
        }
        return ShowDialog(Keep(std::move(dialog)));
    }
    if (scene == QStringLiteral("FrmVWordMake")) {
        // 课件制作 on the clip of the media list: its cues as lines, the
        // second line holding the caret.
        TFrmMain* main = Main();
        if (!ClickAtCentre(main->ppbMedia))
            return {};
        QTreeWidgetItem* item =
            FindTreeItem(main->tvMedia, {QStringLiteral("视频文件"), QFileInfo(FClip).fileName()});
        if (!item) {
            ADD_FAILURE() << "the clip is not listed in the main window";
            return {};
        }
        main->tvMedia->setCurrentItem(item);
        if (!ClickAtCentre(main->pmbZhiZuo))
            return {};
        // Found by class and by name, so the maker's own members can be used below without a cast.
        auto* maker = main->panFormClient->findChild<TFrmVWordMake*>(QStringLiteral("FrmVWordMake"),
                                                                     Qt::FindDirectChildrenOnly);
        if (!maker || !maker->isVisible()) {
            ADD_FAILURE() << "课件制作 did not open FrmVWordMake; messages: "
                          << Dialogs.Infos.join(QStringLiteral(" / ")).toStdString();
            return {};
        }
        ProcessEvents();
        // Line index 1 exists only from two lines on; with fewer, the caret stays where the screen
        // put it.
        if (maker->rdeEdit->GetItemCount() > 1)
            maker->rdeEdit->SetSelectionBounds(1, 1, 1, 1);
        // The video stands at its start with the first (red) frame on show;
        // that frame comes from the player's own threads, some time after
        // the screen has opened.
        if (!maker->Player() || !VideoFixtures::WaitFor([maker] {
                return !maker->Player()->VideoWindow()->CurrentImage().isNull();
            })) {
            ADD_FAILURE() << "FrmVWordMake shows no frame of the clip";
            return {};
        }
        ProcessEvents();
        return TSceneView{main, maker};
    }
    if (scene == QStringLiteral("FrmSelectKeJianDir")) {
        // Saving an audio lesson, a folder of the library chosen.
        auto dialog = std::make_unique<TFrmSelectKeJianDir>();
        dialog->Kind = KeJianAudio;
        dialog->ediKeJianName->setText(QStringLiteral("第二课-问路"));
        TFrmSelectKeJianDir* shown = Keep(std::move(dialog));
        const TSceneView view = ShowDialog(shown);
        // Picks the first folder under the root, or the root itself when it has none. A tree
        // without a root is left with nothing chosen.
        if (QTreeWidgetItem* root = shown->tvMain->topLevelItem(0))
            shown->tvMain->setCurrentItem(root->childCount() > 0 ? root->child(0) : root);
        ProcessEvents();
        return view;
    }
    if (scene == QStringLiteral("QtOpenDialog")) {
        // Qt's own open dialog as "添加文件" of the media list shows it (the
        // stage's answerer would close it at once: it looks away meanwhile).
        qApp->removeEventFilter(&Dialogs);
        auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("打开"));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        // With a native dialog there would be no Qt widgets to measure and no file system model to
        // wait for.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setNameFilters(NameFiltersOf(QStringLiteral(
            "媒体文件(*.wav,*.mp3,*.avi,*.asf,*.wmv)|*.wav;*.mp3;*.avi;*.asf;*.wmv|音频文件(*.wav,*.mp3)|*.wav;*.mp3")));
        // Its list of files comes from the file system model's own thread:
        // the scene is shown once the folder is listed (a busy machine lists
        // it after the dialog shows).
        const QString folder = QFileInfo(FClip).absolutePath();
        bool listed = false;
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (model)
            QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog.get(), [&](const QString& path) {
                // Once true it stays true, and other folders that finish loading do not count.
                // Comparing QFileInfo objects lets two spellings of the same path match.
                listed = listed || QFileInfo(path) == QFileInfo(folder);
            });
        // Set after the signal is connected, so that a folder listed quickly is not missed.
        dialog->setDirectory(folder);
        dialog->resize(640, 420);
        // Taken before the dialog moves into Keep, which leaves the local pointer empty; the
        // disconnect below still needs the address.
        QFileDialog* shown = dialog.get();
        const TSceneView view = ShowDialog(Keep(std::move(dialog)));
        EXPECT_TRUE(model && RunEventsUntil([&] { return listed; }, 20000)) << "the folder was not listed";
        // The lambda refers to local variables of this function while the dialog lives on in the
        // stage, so it has to be disconnected before the return.
        if (model)
            QObject::disconnect(model, &QFileSystemModel::directoryLoaded, shown, nullptr);
        // Reached even when the wait runs out, since EXPECT_TRUE does not leave the function; the
        // answerer is thus back for the dialogs that follow.
        qApp->installEventFilter(&Dialogs);
        return view;
    }
    ADD_FAILURE() << "no scene is called " << scene.toStdString();
    return {};
}

// GoogleTest accepts letters, digits and underscores in the name of a parameter, so
// "FrmMain-Settings" becomes "FrmMain_Settings". The cast is needed because isalnum is undefined
// for a negative char.
std::string SceneTestName(const ::testing::TestParamInfo<QString>& info)
{
    std::string name = info.param.toStdString();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}
