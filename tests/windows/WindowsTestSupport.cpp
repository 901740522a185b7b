/*
 * Sets up the surroundings in which window tests run and stands in for the user and the desktop.
 * An environment builds a database in a folder of its own and fills the program's globals, which
 * its destructor clears again. Event filters on the application answer boxes as they appear or
 * note which widget a click reaches, while fake screens write what happens to them into one shared
 * log. Most helpers work through the event loop, so a test acts, lets events run and then looks at
 * the result. The objects that install filters, handlers or factories undo this when destroyed, so
 * they must live as long as the test needs them.
 */
#include "WindowsTestSupport.h"

#include <QtWidgets/QTreeWidget>

#include "DatabaseSchema.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmInputEdit.h"
#include "UFrmMain.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UPiboComponent.h"
#include "UWebLinks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtGui/QDesktopServices>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

bool WaitFor(const std::function<bool()>& condition)
{
    return RunEventsUntil(condition, 20000);
}

namespace {
// Counts the update requests a window takes.
class TUpdateCount : public QObject {
public:
    explicit TUpdateCount(QWindow* window) : FWindow(window) { FWindow->installEventFilter(this); }
    ~TUpdateCount() override { FWindow->removeEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++Count;
        // Counting only: the window still gets its update request.
        return false;
    }

private:
    QWindow* FWindow;
};
}  // namespace

void HideOnceItsLastFrameIsAnswered(QWidget& window)
{
    // A window that was never shown has no handle, and a hidden one has no frame to wait for; both
    // go straight to hide().
    if (QWindow* handle = window.windowHandle(); handle && window.isVisible()) {
        // The window paints nothing more, so that an update request comes
        // through once its last frame is answered (not before, on Wayland)
        // and starts no frame of its own.
        window.setUpdatesEnabled(false);
        TUpdateCount updates(handle);
        handle->requestUpdate();
        // The result is not checked, so the window is hidden even if no request came in time. Its
        // updates stay disabled afterwards.
        WaitFor([&] { return updates.Count > 0; });
    }
    window.hide();
    QCoreApplication::processEvents();
}

TOpenedLinks::TOpenedLinks()
{
    // While this object lives, web links opened through QDesktopServices go to its Open slot
    // instead of the desktop's browser.
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::setUrlHandler(scheme, this, "Open");
}

TOpenedLinks::~TOpenedLinks()
{
    // Without this the handlers would still point at an object that is gone.
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::unsetUrlHandler(scheme);
}

TWindowTestEnvironment::TWindowTestEnvironment(const QString& user)
{
    QString error;
    // The database file has to exist before Connect below. A failure is recorded but does not stop
    // the constructor, since the fatal ASSERT macros cannot be used in one.
    EXPECT_TRUE(CreateDatabaseFromSchema(QStringLiteral(PIBO_SCHEMA_FILE), FFolder.File(QStringLiteral("data/data.db")),
                                         &error))
        << error.toStdString();
    // DataInterface and SystemPara are globals, so two environments must not live at once: the
    // second would overwrite the pointer of the first. Assigning a new TSystemPara drops what an
    // earlier case left there.
    DataInterface = new TDataInterface();
    EXPECT_TRUE(DataInterface->Connect());
    SystemPara = TSystemPara();
    SystemPara.UserInfo.UserName = user;
    SetStartPageAddress(QStringLiteral("http://127.0.0.1:1/"));
}

TWindowTestEnvironment::~TWindowTestEnvironment()
{
    // Events still waiting may use DataInterface, so they run before it is deleted. The folder, a
    // member, goes only after this body, when the interface is no more.
    ProcessEvents();
    delete DataInterface;
    DataInterface = nullptr;
    SetStartPageAddress(QString());
}

QString TWindowTestEnvironment::Write(const QString& relative, const QByteArray& bytes) const
{
    const QString path = FFolder.File(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

TDialogRecorder::TDialogRecorder()
{
    qApp->installEventFilter(this);
}

TDialogRecorder::~TDialogRecorder()
{
    qApp->removeEventFilter(this);
}

bool TDialogRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow()) {
            QPointer<QWidget> window(widget);
            // The Show event comes before a modal box runs its own event loop, so the answer is
            // put off to a zero timer that fires inside that loop. By then the window may be
            // deleted or hidden, hence the QPointer and the visibility check. With the recorder as
            // context, the timer dies with it.
            QTimer::singleShot(0, this, [this, window] {
                if (window && window->isVisible())
                    Answer(window);
            });
        }
    }
    return false;
}

void TDialogRecorder::Answer(QWidget* window)
{
    if (auto* question = qobject_cast<TFrmShowQuestionInfo*>(window)) {
        Questions << question->labInfo->text();
        // An empty queue means yes for a question, but cancel for an input box or a file dialog.
        const bool yes = QuestionAnswers.isEmpty() ? true : QuestionAnswers.takeFirst();
        (yes ? question->psbOk : question->ppsbCancel)->PerformClick();
    } else if (auto* info = qobject_cast<TFrmShowInfo*>(window)) {
        Infos << info->labInfo->text();
        // OnInfo runs while the box is still open, so it sees the program as it was when the
        // message appeared.
        if (OnInfo)
            OnInfo(Infos.last());
        info->psbOk->PerformClick();
    } else if (auto* input = qobject_cast<TFrmInputEdit*>(window)) {
        const QPair<QString, bool> answer = Inputs.isEmpty() ? qMakePair(QString(), false) : Inputs.takeFirst();
        input->ediInput->setText(answer.first);
        (answer.second ? input->ppsbOk : input->ppsbCancel)->PerformClick();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
        ++FileDialogs;
        FileFilters << dialog->nameFilters().join(u'|');
        const QString file = Files.isEmpty() ? QString() : Files.takeFirst();
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(file);
            // accept() is protected in QFileDialog, so it is invoked by name as a slot.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }
}

QStringList& ScreenLog()
{
    static QStringList log;
    return log;
}

TFakeScreen::TFakeScreen(QWidget* parent) : TForm(parent) {}

TFakeScreen::~TFakeScreen()
{
    // When the main window's own destructor has already finished and QWidget's deletes the
    // children, the cast to TFrmMain fails and a "late" line follows the "free" one. A screen
    // never placed in a main window logs both as well.
    ScreenLog() << QStringLiteral("free ") + objectName();
    // The main window frees its screens while it is still whole.
    if (!qobject_cast<TFrmMain*>(window()))
        ScreenLog() << QStringLiteral("late ") + objectName();
}

void TFakeScreen::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    ScreenLog() << QStringLiteral("show %1 %2").arg(objectName(), FMediaFile);
}

void TFakeScreen::ReloadFile()
{
    ScreenLog() << QStringLiteral("reload %1 %2").arg(objectName(), FMediaFile);
}

void TFakeScreen::ReloadSubtitle()
{
    ScreenLog() << QStringLiteral("subtitle ") + objectName();
}

void TFakeScreen::HandleHotKey(qint32 id)
{
    ScreenLog() << QStringLiteral("hotkey %1 %2").arg(objectName()).arg(id);
}

TFakeScreens::TFakeScreens()
{
    // The log outlives the cases, so each set of fakes starts it empty.
    ScreenLog().clear();
    for (int mode = 1; mode <= 6; ++mode)
        for (int kind = 0; kind < 2; ++kind)
            RegisterFormFactory(TFrmMain::ScreenFormName(mode, kind),
                                [](QWidget* parent) { return new TFakeScreen(parent); });
}

TFakeScreens::~TFakeScreens()
{
    // The ranges must match those of the constructor, or a fake factory would stay registered for
    // later cases.
    for (int mode = 1; mode <= 6; ++mode)
        for (int kind = 0; kind < 2; ++kind)
            RegisterFormFactory(TFrmMain::ScreenFormName(mode, kind), nullptr);
}

void WriteToneWave(const QString& path, int ms)
{
    const int rate = 8000;
    // The product is an int, so ms must stay below about 268000. At 300 ms there are 2400 samples,
    // or 4800 bytes of data.
    const int samples = rate * ms / 1000;
    QByteArray data(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(i * 2 * M_PI * 440 / rate)), data.data() + 2 * i);
    QByteArray header;
    const auto u32 = [&header](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto u16 = [&header](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes, so 4800 bytes of
    // data give 4836.
    u32(36 + quint32(data.size()));
    header += "WAVEfmt ";
    u32(16);
    // Format 1 is PCM, followed by one channel, the sample rate, bytes per second, 2 bytes per
    // sample frame and 16 bits per sample.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    header += "data";
    u32(quint32(data.size()));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(header + data);
}

// Walks down one level per text and takes the first match on each, without going back to try a
// later sibling of the same name. A missing level or an empty list gives null.
QTreeWidgetItem* FindTreeItem(QTreeWidget* tree, const QStringList& texts)
{
    QTreeWidgetItem* found = nullptr;
    for (const QString& text : texts) {
        QTreeWidgetItem* next = nullptr;
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = found ? found->child(i) : tree->topLevelItem(i);
            if (item->text(0) == text)
                next = item;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

TPressTargets::TPressTargets()
{
    qApp->installEventFilter(this);
}

TPressTargets::~TPressTargets()
{
    qApp->removeEventFilter(this);
}

bool TPressTargets::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType() ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick))
        return false;
    // The caller stops waiting at the press, so the release of one click may arrive after Last was
    // cleared for the next; recording it would credit the wrong widget. Double clicks count
    // because quick clicks at nearby points can arrive as such.
    if (type != QEvent::MouseButtonRelease)
        Last = static_cast<QWidget*>(watched);
    // Swallows the event, so that no button acts: the close button, for one, can be tried without
    // closing the window.
    return true;
}

QList<QWidget*> FrameButtons(const TFrmMain& main)
{
    // A button missing from this list is not checked by the function below.
    return {main.pmbLiuLan,  main.pmbDanJu,     main.pmbtZiYou,      main.pmbKouYu,  main.pmbFanYi,
            main.pmbChengJi, main.pmbZhiZuo,    main.psbClose,       main.ppsbMax,   main.psbMin,
            main.labUpdate,  main.labSet,       main.labHelp,        main.labFeedback, main.labExit,
            main.labMain,    main.labWebSite,   main.imgMainBottomR, main.ppbKeJian, main.ppbMedia,
            main.ppbRecent};
}

void ExpectFrameButtonsWholeAndClickable(TFrmMain& main, const std::function<void(const QPoint&)>& click)
{
    TPressTargets presses;
    for (QWidget* button : FrameButtons(main)) {
        const QRect r(button->mapTo(&main, QPoint(0, 0)), button->size());
        SCOPED_TRACE(QStringLiteral("%1 at %2,%3 %4x%5 of %6x%7")
                         .arg(button->objectName())
                         .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                         .arg(main.width()).arg(main.height())
                         .toStdString());
        ASSERT_TRUE(button->isVisible());
        // Checks every ancestor up to the main window, because a button that fits its direct
        // parent can still be cut by a panel further up.
        for (QWidget* level = button; level != &main; level = level->parentWidget())
            EXPECT_TRUE(level->parentWidget()->rect().contains(
                QRect(button->mapTo(level->parentWidget(), QPoint(0, 0)), button->size())))
                << "cut by " << level->parentWidget()->objectName().toStdString();
        // The corners are tried one pixel in: a button of 80x30 at 10,20 is clicked from 11,21 to
        // 88,48.
        const QRect inside = r.adjusted(1, 1, -1, -1);
        for (const QPoint& at : {r.center(), inside.topLeft(), inside.topRight(), inside.bottomLeft(),
                                 inside.bottomRight()}) {
            // The window's rounded corners are no part of it.
            if (!main.mask().isEmpty() && !main.mask().contains(at))
                continue;
            presses.Last = nullptr;
            click(at);
            WaitFor([&] { return presses.Last != nullptr; });
            // A press on a child of the button counts as its own. If the wait ran out, Last is
            // still null and the message says "nothing".
            EXPECT_TRUE(presses.Last && (presses.Last == button || button->isAncestorOf(presses.Last)))
                << "a click at " << at.x() << "," << at.y() << " reaches "
                << (!presses.Last                          ? std::string("nothing")
                    : presses.Last->objectName().isEmpty() ? std::string(presses.Last->metaObject()->className())
                                                           : presses.Last->objectName().toStdString());
        }
    }
}
