/*
 * Carries the steps the audio and the video maker share, with virtual calls where the media
 * differ. A file from the dialog or a drop passes TakeChosenMedia to the derived form, which can
 * return through TakeUpMedia to OpenMedia, where the player opens it and its sentences fill the
 * editor. FTags and the line editor must keep one entry per line, so edits change both. FTransport
 * is null until the derived form has made its player, and the actions that need it return early.
 * Saving checks the tags, writes the subtitle and builds the package aside before replacing the
 * chosen file.
 */
#include "UFrmWordMakeBase.h"

#include "FileDialogs.h"
#include "OffWindowThread.h"
#include "SubtitleText.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmModel.h"
#include "UFrmSelectKeJianDir.h"
#include "UFrmShowInfo.h"
#include "UPiboComponent.h"
#include "UPiboDataPack.h"
#include "UStudyTransport.h"
#include "WholeFile.h"

#include "editing/RDEdit.h"
#include "styles/RDStyle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <utility>

namespace {

// Takes the drags of local files over a widget (its own handling of them,
// such as typing their addresses, never runs) and hands over their drops.
class TMakerFileDrops : public QObject {
public:
    TMakerFileDrops(QObject* parent, std::function<void(const QStringList&)> take)
        : QObject(parent), FTake(std::move(take))
    {
    }

protected:
    // Drags without a local file, such as selected text, go on to the widget's normal handling;
    // those with one stop here.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return QObject::eventFilter(watched, event);
        // Qt's drag enter and drag move events derive from QDropEvent, so one cast serves all
        // three types.
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFiles(drop->mimeData());
        if (files.isEmpty())
            return QObject::eventFilter(watched, event);
        // Enter and move must be accepted as well, or Qt would not deliver the drop to this
        // widget.
        drop->acceptProposedAction();
        if (type == QEvent::Drop)
            FTake(files);
        return true;
    }

private:
    // Web addresses and empty paths are left out, so a mixed drag still counts by its local files.
    static QStringList LocalFiles(const QMimeData* data)
    {
        QStringList files;
        if (data && data->hasUrls())
            for (const QUrl& url : data->urls())
                if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                    files << url.toLocalFile();
        return files;
    }
    std::function<void(const QStringList&)> FTake;
};

}  // namespace

// FMedia is declared before FTags and so initialised first; FTags reads the kind from FMedia
// because the parameter has been moved from by then.
TFrmWordMakeBase::TFrmWordMakeBase(QWidget* parent, TWordMakeMedia media)
    : TStudyForm(parent), FMedia(std::move(media)), FTags(FMedia.Kind)
{
    setWindowTitle(QStringLiteral("字幕制作"));
    setMinimumSize(400, 300);
}

// Uses FEditor and rdeEdit without a test, so each derived constructor must have called
// MakeLineEditor.
TFrmWordMakeBase::~TFrmWordMakeBase()
{
    // The maker has let go of its player; the editors go before their style
    // sheets, their events first.
    FEditor->Unbind();
    // The handlers capture this form and must not run while the editor is being deleted.
    rdeEdit->OnDblClick = nullptr;
    rdeEdit->OnDropFiles = nullptr;
    delete rdeEdit;
    delete rdeBuffer;
    rdeEdit = nullptr;
    rdeBuffer = nullptr;
    // The tags of a long lesson: freed off the window's thread.
    if (FTags.Count() >= LongListPieces)
        FreeOffWindowThread(std::move(FTags));
}

QWidget* TFrmWordMakeBase::OpeningFocus() const
{
    return rdeEdit;
}

// ------------------------------------------------------------ the layout

QLabel* TFrmWordMakeBase::MakeCaption(const char* name, const QString& text, int x, int y)
{
    QLabel* caption = NewLabel(Panel3, text);
    caption->setObjectName(QString::fromLatin1(name));
    SetLabelFont(caption, WordMakeLabelFont(WordMakeTagColor));
    // The font is set before this line because the caption's height decides where its foot ends
    // up.
    caption->move(x, y >= 0 ? y : WordMakeToolHeight - caption->height() - 6);
    return caption;
}

// Must run before MakeTagColumn and MakeLineEditor, which both put their widgets into panClient.
void TFrmWordMakeBase::MakeClient(QWidget* parent)
{
    panClient = new QWidget(parent);
    panClient->setObjectName(QStringLiteral("panClient"));
    SetWidgetColor(panClient, WordMakeClientColor);
}

// The three widgets are handed back through references to the derived form's own fields, so one
// routine serves one column or several.
void TFrmWordMakeBase::MakeTagColumn(const char* panelName, const char* boxName, const char* editName, int tag,
                                     int boxWidth, QWidget*& panel, TPaintBox*& box, QLineEdit*& edit)
{
    panel = new QWidget(panClient);
    panel->setObjectName(QString::fromLatin1(panelName));
    SetWidgetColor(panel, WordMakeClientColor);
    box = new TPaintBox(panel);
    box->setObjectName(QString::fromLatin1(boxName));
    // Qt no longer clears the background before painting, so the box's painting has to cover its
    // whole area.
    box->setAttribute(Qt::WA_OpaquePaintEvent);
    if (tag != 0)
        box->setProperty("Tag", tag);
    edit = new QLineEdit(panel);
    edit->setObjectName(QString::fromLatin1(editName));
    SetUpWordMakeTagBox(edit, boxWidth, FTags.EmptyTag());
    TakeFileDropsOn(edit);
}

void TFrmWordMakeBase::MakeLineEditor(QWidget* chinaParent, TWordMakeEditorOptions options)
{
    // The editors must exist before the handlers are set and before FEditor is made, which
    // receives the pointers and a reference to FTags. The derived form adds its columns
    // afterwards.
    BuildEditors(panClient, chinaParent);
    rdeEdit->OnDblClick = [this](QObject*) { RunGuarded([this] { rdeEditDblClick(); }); };
    // A file dropped on a line opens as media or is refused, never typed in.
    rdeEdit->OnDropFiles = [this](TCustomRichDocEdit*, const QStringList& files, TCustomRichDocEdit::TRDDropFileAction& action,
                                  bool& doDefault) {
        // Both settings are needed to keep the editor from acting on the files itself.
        action = TCustomRichDocEdit::TRDDropFileAction::rddfNone;
        doDefault = false;
        TakeDroppedFiles(files);
    };
    // A QTextEdit gets its drags on the viewport, so a filter on the box itself would miss them.
    // The filter on the form catches drags over parts that accept no drops of their own.
    TakeFileDropsOn(ediChina->viewport());
    TakeFileDropsOn(this);
    FEditor = std::make_unique<TWordMakeEditor>(this, FTags, rdeEdit, rdeBuffer, ediChina, options);
    rdeEdit->SetSelectColor(WordMakeBandColor);
    rdeEdit->SetHasSelectColor(true);
}

void TFrmWordMakeBase::MakeBottomBar(QWidget* parent)
{
    Panel1 = new QWidget(parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetWidgetColor(Panel1, WordMakeBottomColor);
}

TPiboSpeedButton* TFrmWordMakeBase::AddBottomButton(const char* name, const QString& caption,
                                                    std::function<void()> action)
{
    TPiboSpeedButton* button = MakeToolButton(Panel1, name, pbstInfoButton, QString(), std::move(action));
    button->SetCaption(caption);
    return button;
}

void TFrmWordMakeBase::FinishBottomBar()
{
    ppsbLoadLrc = AddBottomButton("ppsbLoadLrc", QStringLiteral("载入字幕"), [this] { ppsbLoadLrcClick(); });
    ppsbClear = AddBottomButton("ppsbClear", QStringLiteral("清空"), [this] { ppsbClearClick(); });
    int x = 12;
    // Goes through the buttons in the order they were added, so the maker's own come before the
    // two subtitle buttons. With widths of 100 and 80 the first stands at x 12, the second at 122
    // and a third at 212.
    for (TPiboSpeedButton* b : Panel1->findChildren<TPiboSpeedButton*>(Qt::FindDirectChildrenOnly)) {
        b->resize(b->sizeHint());
        b->move(x, (WordMakeBottomHeight - b->height()) / 2);
        x += b->width() + 10;
    }
}

void TFrmWordMakeBase::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    FormResize();
}

void TFrmWordMakeBase::FormResize()
{
    // The parts are placed first because the hint's place may depend on them, and both labels are
    // sized before KeyHintPlace, which measures the hint.
    LayoutParts();
    LayoutPlayTool();
    labKey->adjustSize();
    labTime->adjustSize();
    labKey->move(KeyHintPlace());
    // A hint with no place (x below 0) gives way to the play time.
    const bool keyPlaced = labKey->x() >= 0;
    labKey->setVisible(keyPlaced);
    // Ten pixels right of the hint, or ten from the window's right edge when the hint is hidden;
    // either way centred on the hint's height.
    labTime->move(keyPlaced ? labKey->x() + labKey->width() + 10 : width() - labTime->width() - 10,
                  labKey->y() + (labKey->height() - labTime->height()) / 2);
    rdeEdit->update();
    // The tags are painted at the heights of the editor's lines, which a new width can change, so
    // they are refreshed last.
    RefreshTags();
}

void TFrmWordMakeBase::LayoutBands(int top, int width, int height, int chinaHeight)
{
    Panel3->setGeometry(0, top, width, WordMakeToolHeight);
    const int clientTop = top + WordMakeToolHeight;
    // Measured up from the foot: the bottom bar and the Chinese box keep their heights and the
    // client band takes what is left. In a window too low for all of them the band shrinks to 0
    // instead of getting a negative height.
    const int chinaTop = height - WordMakeBottomHeight - chinaHeight;
    panClient->setGeometry(0, clientTop, width, std::max(0, chinaTop - clientTop));
    panChina->setGeometry(0, chinaTop, width, chinaHeight);
    Panel1->setGeometry(0, height - WordMakeBottomHeight, width, WordMakeBottomHeight);
}

void TFrmWordMakeBase::LayoutEditors(int columnsWidth, int chinaHeight)
{
    // Reads the size LayoutBands gave panClient, so that has to run first.
    const int w = panClient->width();
    rdeEdit->setGeometry(columnsWidth, 0, std::max(0, w - columnsWidth), panClient->height());
    rdeBuffer->setGeometry(rdeEdit->geometry());
    // Leaves 24 pixels above the box and 4 below: a band of 73 gives a box 45 high.
    ediChina->setGeometry(10, 24, std::max(0, w - 20), chinaHeight - 28);
}

// ------------------------------------------------------------ files

void TFrmWordMakeBase::OpenMedia()
{
    // Before the first show there is no transport; the path simply waits in FMediaFile.
    if (!FTransport)
        return;
    OpenPlayerFile();
    // Comes after OpenPlayerFile because the lines are taken from the list the player has just
    // loaded.
    FillEditor();
    // The total time can be 64 bits wide while the bar takes an int, so anything longer is held at
    // 2147483647 ms, about 24.8 days.
    piboProgress->SetMax(static_cast<int>(std::min<std::int64_t>(FTransport->TotalTime(), INT32_MAX)));
    piboProgress->SetPosition(0);
    PiboSoundVolume->SetPosition(FTransport->Volume());
}

void TFrmWordMakeBase::LetGoOf(const QString& target)
{
    // Compares absolute paths, so a relative and a full spelling of one file count as the same.
    if (FTransport && QFileInfo(FTransport->FileName()).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        FTransport->CloseMedia();
}

bool TFrmWordMakeBase::TakeUpMedia(const QString& target)
{
    if (QFileInfo::exists(target)) {
        FMediaFile = target;
        OpenMedia();
        // OpenMedia returns no result; whether the player holds a file afterwards is the only sign
        // of success. Without a transport the file counts as not opened.
        if (FTransport && FTransport->HasMedia())
            return true;
    }
    ShowNoMedia();
    return false;
}

void TFrmWordMakeBase::ShowNoMedia()
{
    // The path must be empty before OpenMedia below, or the file that failed would be opened
    // again. The fields are cleared ahead of the transport test, so the maker forgets the file
    // even when there is no player.
    FMediaFile.clear();
    SystemPara.FilePath.clear();
    FAuditioning = false;
    FAuditionEnd = -1;
    if (!FTransport)
        return;
    StopPlayer();
    FTransport->CloseMedia();
    OpenMedia();
    psbPause->SetPiboSpeedButtonType(psbtWorkPause);
    labTime->setText(FTimeStart);
    RefreshButtons();
}

void TFrmWordMakeBase::ppsbOpenClick()
{
    TOpenDialog dialog;
    dialog.Filter = FMedia.MediaFilter;
    if (!dialog.Execute(this))
        return;
    // The filter does not hold back a name typed into the dialog: the maker
    // takes what the media list takes, of its own kind, and says so as the
    // list does. The file open so far stays.
    TakeChosenMedia(dialog.FileName);
}

void TFrmWordMakeBase::TakeChosenMedia(const QString& chosen)
{
    // MediaKindOfFile is compared with 1 for the audio maker and 2 for the video maker; any other
    // result is refused.
    const int kind = FMedia.Kind == TWordMakeKind::Video ? 2 : 1;
    if (MediaKindOfFile(chosen) != kind) {
        ShowInfo(MediaKindRefusalText());
        return;
    }
    OpenChosenMedia(chosen);
}

void TFrmWordMakeBase::TakeDroppedFiles(const QStringList& files)
{
    if (files.isEmpty())
        return;
    // After the drop's own handling: a message or a new lesson never comes
    // in the middle of the drag, nor under the editor's drop.
    const QString first = files.first();
    // The call is queued and the form may be closed before it runs; the pointer is null then. The
    // path is captured by value, since the list belongs to the drop.
    QPointer<TFrmWordMakeBase> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, first] {
            if (self)
                RunGuarded([&] { self->TakeChosenMedia(first); });
        },
        Qt::QueuedConnection);
}

void TFrmWordMakeBase::TakeFileDropsOn(QWidget* widget)
{
    widget->setAcceptDrops(true);
    // The filter is a child of the widget it watches and is deleted together with it.
    widget->installEventFilter(new TMakerFileDrops(widget, [this](const QStringList& files) { TakeDroppedFiles(files); }));
}

void TFrmWordMakeBase::ReloadSubtitle()
{
    if (!FTransport)
        return;
    StopPlayer();
    // The media stays open and only its subtitle is read again, so the seek bar's range needs no
    // update, unlike in OpenMedia.
    FTransport->LoadSubtitle(FTransport->FileName(), false);
    FillEditor();
    RefreshButtons();
}

void TFrmWordMakeBase::ppsbLoadLrcClick()
{
    TOpenDialog dialog;
    dialog.Filter = FMedia.SubtitleFilter;
    if (!dialog.Execute(this))
        return;
    // One too large to be read is refused before it takes the place of the
    // subtitle there.
    if (const QString refusal = SubtitleSizeRefusal(dialog.FileName); !refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    // The copy (and an ".lrc"'s shift) of a file of up to 16 MiB holds no
    // window; it touches files only. One whose encoding cannot be told is
    // refused too, named, before it takes the place of the subtitle there.
    const QString chosen = dialog.FileName;
    bool undecided = false;
    // The work holds references to local variables, and undecided is read right after the call, so
    // this depends on RunOffWindowThread returning only when the work is done.
    RunOffWindowThread([this, &chosen, &undecided] {
        QString text;
        // Only an encoding that cannot be told stops here; a read that failed for another reason
        // still goes on to TakeSubtitle.
        if (!ReadTextFile(chosen, text, SubtitleFileOrigin(chosen), &undecided) && undecided)
            return;
        TakeSubtitle(chosen);
    });
    // The message waits until the work is back on the window's thread, as widgets may not be used
    // from another one.
    if (undecided) {
        ShowInfo(UndecidedEncodingText(chosen));
        return;
    }
    ReloadSubtitle();
    // A player list of one sentence with blank text is taken as the sign that the file gave no
    // usable line.
    if (FTransport && FTransport->Count() == 1 && rdeEdit->GetItemTextW(0).trimmed().isEmpty())
        ShowInfo(QStringLiteral("载入的字幕为空，或载入的字幕格式不合法！"));
}

void TFrmWordMakeBase::ppsbClearClick()
{
    if (!FTransport)
        return;
    StopPlayer();
    FTransport->LoadSubtitle(FMediaFile, true);
    FillEditor();
    RefreshButtons();
}

void TFrmWordMakeBase::psbSaveClick()
{
    const bool video = FMedia.Kind == TWordMakeKind::Video;
    QString package;
    SelectKeJianDir(video ? KeJianVideo : KeJianAudio, FLibraryTree, package);
    // An empty path means that no package was chosen.
    if (package.isEmpty())
        return;
    // Has to be asked before MakePackage creates the file. Only a package that is new gets a node
    // in the tree; overwriting one would otherwise list it twice.
    const bool existed = QFileInfo::exists(package);
    if (!MakePackage(package))
        return;
    if (!existed)
        AddKeJianFileNode(FLibraryTree, package, video);
    ShowInfo(QStringLiteral("课件文件制作成功！"));
}

// An optional holding an empty string still means a bad tag, so callers must test the optional and
// not its text. For video the start tag is tested first, and only one fault per line is reported.
std::optional<QString> TFrmWordMakeBase::BadTag(int line) const
{
    if (FTags.Kind() == TWordMakeKind::Audio)
        return IsLrcTimeTag(FTags[line].StartTag) ? std::nullopt : std::optional<QString>(QString());
    if (!IsSrtTimeTag(FTags[line].StartTag))
        return QStringLiteral("开始");
    if (!IsSrtTimeTag(FTags[line].EndTag))
        return QStringLiteral("结束");
    return std::nullopt;
}

bool TFrmWordMakeBase::CheckTags()
{
    for (int i = 0; i < FTags.Count(); ++i)
        if (const std::optional<QString> which = BadTag(i)) {
            ShowInfo(QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("行的") + *which +
                     QStringLiteral("时间标签格式不正确，请修正！"));
            GotoLine(i);
            return false;
        }
    return true;
}

QString TFrmWordMakeBase::LineEnglish(int line) const
{
    // A line the editor does not have yields an empty text instead of a read past its end.
    return line < rdeEdit->GetItemCount() ? rdeEdit->GetItemTextW(line) : QString();
}

bool TFrmWordMakeBase::MakePackage(const QString& packagePath)
{
    // Tags are checked before any file is written, so a bad tag leaves the temp folder and the
    // package untouched.
    if (!CheckTags())
        return false;
    const QString subtitle = WordMakeTempFolder() + WordMakeBaseName(FMediaFile) + FMedia.SubtitleExt;
    if (!SaveSubtitle(subtitle)) {
        ShowSaveFailure(subtitle, LastWriteFailure().Text);
        return false;
    }
    const QString media = PackMedia();
    // The package is made aside under its own name (a zip's entry takes it)
    // and replaces the chosen file only when it is complete: a failed save
    // leaves an existing package as it was.
    const QString staging = WordMakeTempFolder() + FMedia.StagingFolder;
    QDir().mkpath(staging);
    const QString made = staging + QFileInfo(packagePath).fileName();
    // Clears away what an interrupted save may have left under the same name.
    QFile::remove(made);
    // A failure is told with the file it met and the system's reason; the
    // lines and tags stay in the window for another try.
    TWriteFailure failure;
    // Each step runs only when the one before succeeded, so failure describes the first step that
    // went wrong. Without ZipPackage the zip step counts as passed and the joined file is put in
    // place as it is.
    const bool saved = JoinPackFile(subtitle, media, made, &failure) &&
                       (!FMedia.ZipPackage || ZipInPlace(made, &failure)) && PutFileInPlace(made, packagePath, &failure);
    // Runs after success and failure alike, so no staging file is left behind.
    QFile::remove(made);
    if (saved)
        return true;
    ShowSaveFailure(failure.File, failure.Text);
    return false;
}

// ------------------------------------------------------------ buttons

bool TFrmWordMakeBase::PlayerActive() const
{
    // Also false when there is no transport, so callers that get true may use the player without
    // testing it.
    return FTransport && FTransport->Active();
}

void TFrmWordMakeBase::RefreshButtons()
{
    ShowPlayState(PlayerActive());
    // Paused sound counts as not playing here. Makers without SetsIsPlaying leave the shared flag
    // alone.
    if (FMedia.SetsIsPlaying)
        SystemPara.IsPlaying = FTransport && FTransport->Playing() && !FTransport->Paused();
}

void TFrmWordMakeBase::psbPlayClick()
{
    if (!FTransport)
        return;
    // Pressing play ends an audition: with its end dropped, FollowPlay no longer stops at the next
    // line's tag. A paused player carries on from where it stood.
    FAuditioning = false;
    FAuditionEnd = -1;
    if (FTransport->Paused())
        FTransport->Resume();
    else
        FTransport->Play();
    if (FMedia.RefreshAfterActions)
        RefreshButtons();
}

void TFrmWordMakeBase::psbPauseClick()
{
    if (!FTransport)
        return;
    if (FTransport->Paused()) {
        // Unlike psbPlayClick this leaves FAuditioning and FAuditionEnd alone, so a paused
        // audition resumes and still stops at its end.
        FTransport->Resume();
        psbPause->SetPiboSpeedButtonType(psbtWorkPause);
    } else {
        FTransport->Pause();
        psbPause->SetPiboSpeedButtonType(psbtWorkPlay);
    }
    if (FMedia.RefreshAfterActions)
        RefreshButtons();
}

void TFrmWordMakeBase::psbStopClick()
{
    if (!FTransport)
        return;
    FTransport->Stop();
    // Stopping alone leaves the play queue where it was; only makers with StopRewinds go back to
    // entry 0.
    if (FMedia.StopRewinds)
        FTransport->SetPlayQueueIndex(0);
    psbPause->SetPiboSpeedButtonType(psbtWorkPause);
    if (FMedia.RefreshAfterActions)
        RefreshButtons();
}

void TFrmWordMakeBase::psbQuickClick()
{
    if (!FTransport)
        return;
    // A negative step moves back: with the default SkipStep the player gets -100 ms.
    FTransport->Skip(-FMedia.SkipStep);
    RefreshButtons();
}

void TFrmWordMakeBase::psbSlowClick()
{
    if (!FTransport)
        return;
    // The counterpart with a positive step, which moves forward.
    FTransport->Skip(FMedia.SkipStep);
    RefreshButtons();
}

QString TFrmWordMakeBase::ShownTimeTag() const
{
    // The label's text is the source of the stamp: "00:12.34" becomes "[00:12.34]". Its format
    // must therefore stay one the tag checks accept.
    return QLatin1Char('[') + labTime->text() + QLatin1Char(']');
}

void TFrmWordMakeBase::ppsbAddClick()
{
    // The tag list changes first and returns the edit that the editor then carries out, which
    // keeps the two in step.
    ApplyEdit(FTags.AddLineAfter(CaretLine(), ShownTimeTag(), EditorLines()));
}

void TFrmWordMakeBase::ppsbEditClick()
{
    const int line = CaretLine();
    if (line < 0)
        return;
    // Video has two tags to stamp on a line and audio one. The result is the line the caret should
    // go to, or a negative number to leave it where it is.
    const int next = FMedia.Kind == TWordMakeKind::Video ? FTags.StampStartEnd(line, ShownTimeTag())
                                                         : FTags.Stamp(line, ShownTimeTag());
    if (next >= 0)
        GotoLine(next);
    RefreshTags();
}

// Removes the caret's line from the tag list and the editor alike. The caret stays at the same
// index, now the following line, or moves up when the last line went: of five lines, deleting
// index 2 leaves it on 2, deleting index 4 puts it on 3.
void TFrmWordMakeBase::ppsbDeleteClick()
{
    const int line = CaretLine();
    // The lowest line that can go is 1 where the first line stays, otherwise 0; a caret line of -1
    // is refused in both cases.
    if (line < (FMedia.FirstLineStays ? 1 : 0) || line >= FTags.Count())
        return;
    FTags.DeleteLine(line);
    rdeEdit->DeleteItemRange(line, 1);
    rdeEdit->FormatDocument();
    // The editor keeps one line, as the tag list keeps one entry (where the
    // first line can go, it can be the only one).
    if (!FMedia.FirstLineStays && rdeEdit->GetItemCount() != FTags.Count())
        RebuildEditor(std::min(line, FTags.Count() - 1), 1);
    else if (line < rdeEdit->GetItemCount())
        GotoLine(line);
    else if (line - 1 >= 0)
        GotoLine(line - 1);
    // Undo could bring the paragraph back without its tag entry and put the two lists out of step,
    // so the history is dropped.
    rdeEdit->ClearUndoHistory();
    ShowLineChinese();
    RefreshTags();
}

// ------------------------------------------------------------ playing

bool TFrmWordMakeBase::FollowPlay(std::int64_t playTime, const QString& timeText)
{
    // While following is off the event is ignored altogether, the audition's end included.
    if (!FFollowProgress)
        return false;
    // Keeps the low 32 bits for the bar; a time below 2147483648 ms passes through unchanged.
    piboProgress->SetPosition(static_cast<int>(playTime & 0xFFFFFFFF));
    labTime->setText(timeText);
    // The end is noticed at the first event at or past it: with an end of 8200 ms, an event at
    // 8150 plays on and one at 8210 stops.
    if (!FAuditioning || FAuditionEnd == -1 || playTime < FAuditionEnd)
        return false;
    psbStopClick();
    // psbStopClick leaves this flag alone, so it is cleared here; the true returned tells the
    // caller that the audition is over.
    FAuditioning = false;
    return true;
}

void TFrmWordMakeBase::rdeEditDblClick()
{
    // The line's Chinese is shown even when the tests below prevent an audition.
    ShowLineChinese();
    const int line = CaretLine();
    // Gives Audition what it relies on: a line with an entry in the tag list and a player to play
    // it.
    if (line < 0 || line >= FTags.Count() || !FTransport)
        return;
    Audition(line);
}

void TFrmWordMakeBase::HandleHotKey(qint32 id)
{
    RunHotKey(id, PlayerActive());
}
