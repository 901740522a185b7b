#include "UWordMakeEditor.h"

#include "OffWindowThread.h"
#include "ProgramFolder.h"
#include "ShortCuts.h"
#include "UPiboComponent.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmModel.h"
#include "UFrmShowInfo.h"
#include "UStudyTransport.h"

#include "core/RDUnicode.h"
#include "document/RDItem.h"
#include "editing/RDERDData.h"
#include "RichDocControls.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

constexpr TColor WordMakeLineBackColor = 16641751;
// The reference pitch of a line (text style 0 and 10 pixels between lines
// on the reference fonts); the editor's own layout gives the real one.
constexpr int WordMakeReferencePitch = 26;

constexpr uint16_t WordMakeKeyBack = 8;
constexpr uint16_t WordMakeKeyTab = 9;
constexpr uint16_t WordMakeKeyReturn = 13;
constexpr uint16_t WordMakeKeyLeft = 37;
constexpr uint16_t WordMakeKeyRight = 39;
constexpr uint16_t WordMakeKeyDelete = 46;
constexpr uint16_t WordMakeKeyV = 86;
constexpr uint16_t WordMakeKeyX = 88;

// The length in bytes of the GB18030 character that starts at byte i of s
// (1 for ASCII).
int Gb18030CharLength(const QByteArray& s, qsizetype i)
{
    const auto at = [&s](qsizetype k) { return k < s.size() ? static_cast<uint8_t>(s[k]) : 0; };
    const uint8_t lead = at(i);
    if (lead < 0x80)
        return 1;
    if (lead >= 0x81 && lead <= 0xFE && at(i + 1) >= 0x30 && at(i + 1) <= 0x39)
        return i + 3 < s.size() ? 4 : static_cast<int>(s.size() - i);
    return i + 1 < s.size() ? 2 : 1;
}

}  // namespace

// ------------------------------------------------------------ helpers

// The buffer's styles are Unicode styles; their character set is the
// system's own, so that ANSI text the line editor puts on the clipboard is
// read in the code page it was written in (the system's) and comes back whole.
std::unique_ptr<TRDStyle> MakeWordMakeSheet(bool buffer)
{
    auto sheet = std::make_unique<TRDStyle>();
    sheet->ResetTextStyles();
    for (int i = 0; i < sheet->TextStyles().Count(); ++i) {
        TFontInfo* f = sheet->TextStyles().Items(i);
        f->FontName = QStringLiteral("Arial");
        f->Size = 10;
        f->Unicode = buffer;
        f->Charset = 1;  // the system's character set
    }
    sheet->TextStyles().Items(0)->Color = WordMakeTextColor;
    while (sheet->ParaStyles().Count() < 2)
        sheet->ParaStyles().Add();
    TParaInfo* lines = sheet->ParaStyles().Items(0);
    TParaInfo* second = sheet->ParaStyles().Items(1);
    if (buffer) {
        lines->StyleName = QStringLiteral("Paragraph Style");
        second->StyleName = QStringLiteral("Centered");
        second->Alignment = TRDAlignment::rdaCenter;
    } else {
        lines->LineSpacing = 10;
        lines->LineSpacingType = TRDLineSpacingType::rdlsSpaceBetween;
        lines->Options = rdpaoNoWrap;
        second->Background.Color = WordMakeLineBackColor;
    }
    return sheet;
}

void SetUpWordMakeEditor(TRichDocEdit* editor, TRDStyle* sheet)
{
    editor->SetStyle(sheet);
    editor->SetReadOnly(false);
    editor->SetHScrollVisible(false);
    editor->SetBorderStyle(TBorderStyle::bsNone);
    editor->LeftMargin = 3;
    editor->RightMargin = 3;
    editor->SetColor(WordMakeClientColor);
    // A long list filled in steps stays at its first lines, where the caret
    // is, rather than following each step's lines to the end.
    editor->Options &= ~rdoScrollToEnd;
    // Text pasted from a word processor comes as RTF whose Chinese is
    // written as Unicode runs: they are read as Unicode.
    if (auto* rtf = dynamic_cast<TRDRTFReaderProperties*>(editor->RTFReadProperties()))
        rtf->UnicodeMode = rdruMixed;
}

TFont WordMakeLabelFont(TColor color, int height, bool bold)
{
    TFont font;
    font.Color = color;
    font.SetHeight(height);
    font.Bold = bold;
    return font;
}

void SetUpWordMakeTagBox(QLineEdit* box, int width, const QString& tag)
{
    box->setFrame(false);
    box->setGeometry(5, 3, width, 14);
    box->setText(tag);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, ToQColor(WordMakeBandColor));
    palette.setColor(QPalette::Text, ToQColor(WordMakeTagColor));
    box->setPalette(palette);
    TFont font = WordMakeLabelFont(WordMakeTagColor);
    font.Size = 10;
    box->setFont(font.ToQFont());
    box->setTextMargins(0, 0, 0, 0);
    box->setContentsMargins(0, 0, 0, 0);
}

QString WordMakeTempFolder()
{
    return ProgramFolder() + QStringLiteral("temp/");
}

QString WordMakeBaseName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString WordMakeTagTime(const QString& tag)
{
    return tag.mid(1, tag.size() - 2);
}

void ShowSaveFailure(const QString& file, const QString& reason)
{
    // One line: the information box grows in width only.
    ShowInfo(QStringLiteral("课件文件保存失败：") + QDir::toNativeSeparators(file) + QStringLiteral("（") +
             (reason.isEmpty() ? QStringLiteral("原因不明") : reason) + QStringLiteral("）"));
}

int WordMakeWideCharBefore(const QByteArray& s, int offset)
{
    const qsizetype end = offset - 1;
    qsizetype i = 0;
    int last = 0;
    while (i < end && i < s.size()) {
        last = Gb18030CharLength(s, i);
        i += last;
    }
    if (i != end || last <= 1)
        return 0;
    return last;
}

int WordMakeWideCharAfter(const QByteArray& s, int offset)
{
    const qsizetype start = offset - 1;
    if (start < 0 || start >= s.size())
        return 0;
    const int length = Gb18030CharLength(s, start);
    return length > 1 ? length : 0;
}

namespace {

// The text of an item as bytes of a line (the code page of the lines);
// empty for an item that is not text.
QByteArray WordMakeItemBytes(TCustomRDData& data, int i, uint32_t codePage)
{
    if (data.ItemAt(i)->StyleNo < 0)
        return {};
    const QByteArray text = data.TextOfItem(i);
    return data.ItemAt(i)->ItemOptions & rdioUnicode ? QStringToAnsi(codePage, RawToWideString(text)) : text;
}

// A pasted table keeps its text: the text of each cell a line (its
// paragraphs joined by spaces), a table inside a cell its own lines where it
// stands; empty cells give no line.
void AppendTableLines(const TRDTableItemInfo& table, uint32_t codePage, std::vector<QByteArray>& lines)
{
    for (int r = 0; r < table.Rows->Count(); ++r)
        for (int c = 0; c < table.Rows->Items(r)->Count(); ++c) {
            TRDTableCellData* cell = table.Rows->Items(r)->GetCell(c);
            if (!cell)
                continue;
            QByteArray line;
            const auto flush = [&] {
                line.replace('\t', ' ');
                if (!line.trimmed().isEmpty())
                    lines.push_back(line);
                line.clear();
            };
            for (int i = 0; i < cell->ItemCount(); ++i) {
                if (const auto* inner = dynamic_cast<const TRDTableItemInfo*>(cell->ItemAt(i))) {
                    flush();
                    AppendTableLines(*inner, codePage, lines);
                    continue;
                }
                if (!line.isEmpty() && cell->StartsNewLine(i))
                    line += ' ';
                line += WordMakeItemBytes(*cell, i, codePage);
            }
            flush();
        }
}

}  // namespace

// ------------------------------------------------------------ the binding

TWordMakeEditor::TWordMakeEditor(QWidget* owner, TWordMakeTags& tags, TRichDocEdit* editor, TRichDocEdit* buffer,
                                 QTextEdit* china, TWordMakeEditorOptions options)
    : FOwner(owner), FTags(tags), FEditor(editor), FBuffer(buffer), FChina(china), FOptions(options)
{
    FEditor->OnCaretMove = [this](QObject*) { RunGuarded([this] { CaretMove(); }); };
    FEditor->OnKeyDown = [this](QObject*, uint16_t& key, TShiftState shift) {
        RunGuarded([&] { KeyDown(key, shift); });
    };
    // Lines never hold tabs.
    FEditor->OnKeyPress = [](QObject*, QChar& key) {
        if (key == QChar(9))
            key = QChar(0);
    };
    FEditor->OnKeyUp = [this](QObject*, uint16_t& key, TShiftState) { RunGuarded([&] { KeyUp(key); }); };
    // Nor does a line's Chinese: Tab goes on from its box as from the lines.
    FChina->setTabChangesFocus(true);
    // The tags follow the lines when the editor scrolls.
    FConnections.push_back(QObject::connect(FEditor->verticalScrollBar(), &QScrollBar::valueChanged, FOwner,
                                            [this] { RefreshTags(); }));
    FConnections.push_back(QObject::connect(FChina, &QTextEdit::textChanged, FOwner, [this] { ChinaChange(); }));
}

TWordMakeEditor::~TWordMakeEditor()
{
    for (const QMetaObject::Connection& connection : FConnections)
        QObject::disconnect(connection);
}

void TWordMakeEditor::Unbind()
{
    for (const QMetaObject::Connection& connection : FConnections)
        QObject::disconnect(connection);
    FConnections.clear();
    FEditor->OnCaretMove = nullptr;
    FEditor->OnKeyDown = nullptr;
    FEditor->OnKeyPress = nullptr;
    FEditor->OnKeyUp = nullptr;
    for (TWordMakeColumn& column : FColumns) {
        column.Box->OnPaint = nullptr;
        column.Box->OnMouseDown = nullptr;
    }
}

void TWordMakeEditor::AddColumn(TPaintBox* box, QLineEdit* edit, bool start)
{
    const size_t index = FColumns.size();
    TWordMakeColumn column;
    column.Box = box;
    column.Edit = edit;
    column.Start = start;
    FColumns.push_back(std::move(column));
    box->OnPaint = [this, index](TCanvas& canvas) { PaintColumn(canvas, FColumns[index]); };
    box->OnMouseDown = [this, index](TMouseButton, Qt::KeyboardModifiers, int x, int y) {
        RunGuarded([this, index, x, y] { ColumnMouseDown(FColumns[index], x, y); });
    };
    FConnections.push_back(QObject::connect(edit, &QLineEdit::textChanged, FOwner,
                                            [this, index] { TagBoxChange(FColumns[index]); }));
}

void TWordMakeEditor::Fill(int count, const std::function<void(int)>& addLine)
{
    const unsigned fill = ++FFills;
    const QPointer<QWidget> owner(FOwner);
    // The entries of a long list before are freed a piece at a time with its
    // lines (below). Freed on another thread meanwhile, they met the window's
    // thread in the allocator at every step: its paints waited on them. What
    // is left of them when the fill ends early is freed off the window's
    // thread.
    TWordMakeTags before(FTags.Kind());
    if (FTags.Count() >= LongListPieces)
        before = std::exchange(FTags, TWordMakeTags(FTags.Kind()));
    const auto freeTheRest = qScopeGuard([&before] {
        if (!before.IsEmpty())
            FreeOffWindowThread(std::move(before));
    });
    FTags.Clear();
    FTags.Reserve(count);
    // How many lines the next step takes: as many as lines took since start
    // in a step's time (WordMakeStepMs), within least and most.
    using TClock = std::chrono::steady_clock;
    const auto nextStep = [](int lines, TClock::time_point start, int least, int most) {
        const double took = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        return std::clamp(int(lines * WordMakeStepMs / std::max(took, 0.25)), least, most);
    };
    TWindowSteps steps;
    // The scroll bar's paints while lines are laid out below those shown:
    // held back but every WordMakeBarMs, and let go at the end of the fill
    // however it ends.
    const QPointer<QScrollBar> bar(FEditor->verticalScrollBar());
    TClock::time_point barPainted = TClock::now();
    const auto barPaints = qScopeGuard([bar] {
        if (bar)
            bar->setUpdatesEnabled(true);
    });
    // A long list before leaves the editor a piece at a time from its end,
    // its entries with it, each piece as many lines as the last took in a
    // step's time, the window's events between them, down to a short list
    // cleared at once: cleared at once, its lines would hold the window as
    // long as several steps.
    // Their layout leaves the same way (what is left of it when the fill
    // ends early goes to the freeing thread).
    constexpr int leastPiece = 256;
    const bool longBefore = FEditor->GetItemCount() >= LongListPieces || !before.IsEmpty();
    TRDDrawLines layoutBefore;
    if (longBefore)
        FEditor->TakeLayout(layoutBefore);
    for (int piece = leastPiece;
         longBefore && (FEditor->GetItemCount() > WordMakeFillStep || !before.IsEmpty() || layoutBefore.Count() > 0);) {
        const TClock::time_point start = TClock::now();
        const int lines = std::min(piece, FEditor->GetItemCount() - WordMakeFillStep);
        if (lines > 0)
            FEditor->DeleteItemRange(FEditor->GetItemCount() - lines, lines);
        before.DropLast(piece);
        layoutBefore.DropLast(piece);
        piece = nextStep(piece, start, leastPiece, 16 * WordMakeFillStep);
        steps.Run();
        if (!owner || FFills != fill)
            return;
    }
    FEditor->ClearDocument();
    FEditor->ReserveItems(count);
    // A short list (up to WordMakeFillStep lines) is added and laid out
    // whole, in one go. A long one is added in steps, each laid out below
    // the others before the window runs its events, which keeps the steps
    // alike however long the list: the window's events run once the lines
    // before are cleared, the first step takes WordMakeFirstStep lines, and
    // each later one as many as the last took in a step's time
    // (WordMakeStepMs, shorter than the window's other steps: a step below
    // the lines shown repaints nothing of them): laying them out costs more
    // than adding them. The user's input given between the steps is held
    // until the fill is over.
    int added = 0;
    int stepLines = count <= WordMakeFillStep ? count : WordMakeFirstStep;
    if (count > WordMakeFillStep) {
        steps.Run();
        if (!owner || FFills != fill)
            return;
    }
    for (bool first = true; added < count; first = false) {
        const TClock::time_point start = TClock::now();
        const int stepEnd = std::min(count, added + stepLines);
        const int lines = stepEnd - added;
        for (; added < stepEnd; ++added)
            addLine(added);
        if (first) {
            FEditor->FormatDocument();
        } else {
            FFillingBelowView = FEditor->EndBelowView();
            const bool barDue = TClock::now() - barPainted >= std::chrono::milliseconds(WordMakeBarMs);
            if (FFillingBelowView && !barDue && bar)
                bar->setUpdatesEnabled(false);
            FEditor->FormatTail();
            FFillingBelowView = false;
            if (barDue) {
                if (bar)
                    bar->setUpdatesEnabled(true);
                barPainted = TClock::now();
            }
        }
        if (added == count)
            break;
        stepLines = nextStep(lines, start, 16, 4 * WordMakeFillStep);
        steps.Run();
        if (!owner || FFills != fill)
            return;
    }
    FEditor->setFocus();
    ShowLineChinese();
    FEditor->ClearUndoHistory();
    RefreshTags();
}

void TWordMakeEditor::AddFilledLine(TWordMakeLine line, const QString& english)
{
    line.English = QStringToAnsi(FEditor->EditData()->CodePageOfStyle(0), english);
    FEditor->AddTextInNewParagraph(line.English, 0, 0);
    FTags.Append(std::move(line));
}

int TWordMakeEditor::CaretLine() const
{
    return FEditor->GetCaretItemIndex();
}

int TWordMakeEditor::CaretOffset() const
{
    return FEditor->GetCaretItemOffset();
}

std::vector<QByteArray> TWordMakeEditor::EditorLines() const
{
    std::vector<QByteArray> lines;
    const int count = FEditor->GetItemCount();
    lines.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        lines.push_back(FEditor->GetItemText(i));
    return lines;
}

void TWordMakeEditor::GotoLine(int line)
{
    FEditor->SetSelectionBounds(line, 1, line, 1);
}

void TWordMakeEditor::RebuildEditor(int line, int offset)
{
    FEditor->ClearDocument();
    for (const TWordMakeLine& entry : FTags.Lines())
        FEditor->AddTextInNewParagraph(entry.English, 0, 0);
    FEditor->FormatDocument();
    const int count = FEditor->GetItemCount();
    if (count > 0) {
        line = std::clamp(line, 0, count - 1);
        offset = std::clamp(offset, 1, static_cast<int>(FEditor->GetItemText(line).size()) + 1);
        FEditor->SetSelectionBounds(line, offset, line, offset);
    }
    FEditor->ClearUndoHistory();
    ShowLineChinese();
    RefreshTags();
}

void TWordMakeEditor::ApplyEdit(const TWordMakeEdit& edit)
{
    if (edit.Rebuild)
        RebuildEditor(edit.Line, edit.Offset);
    else if (edit.ClearUndo)
        FEditor->ClearUndoHistory();
    RefreshTags();
}

void TWordMakeEditor::ShowLineChinese()
{
    const int line = CaretLine();
    if (line < 0 || line >= FTags.Count())
        return;
    FUpdatingBoxes = true;
    if (FChina->toPlainText() != FTags[line].China)
        FChina->setPlainText(FTags[line].China);
    FUpdatingBoxes = false;
}

void TWordMakeEditor::RefreshTags()
{
    FColumnsShown = ColumnsLayout();
    // The boxes move before the columns paint: a box moved by a paint would
    // have its column painted a second time.
    PlaceTagBoxes();
    for (TWordMakeColumn& column : FColumns)
        column.Box->update();
}

int TWordMakeEditor::ColumnCaretTop(const TWordMakeColumn& column, int caretLine) const
{
    const QPoint origin = column.Box->mapFromGlobal(FEditor->viewport()->mapToGlobal(QPoint(0, 0)));
    int x = 0, top = 0;
    if (FEditor->EditData()->GetItemClientCoords(caretLine, x, top))
        return top + origin.y() + FCaretShift;
    return FEditor->CaretPos().y() + origin.y();
}

void TWordMakeEditor::PlaceTagBoxes()
{
    const int itemCount = FEditor->GetItemCount();
    if (FColumns.empty() || FTags.Count() == 0 || itemCount == 0)
        return;
    const int caretLine = std::clamp(FEditor->GetCaretItemIndex(), 0, itemCount - 1);
    const QPoint boxPos(5, ColumnCaretTop(FColumns.front(), caretLine) + 3);
    FUpdatingBoxes = true;
    for (const TWordMakeColumn& c : FColumns) {
        if (c.Edit->pos() != boxPos)
            c.Edit->move(boxPos);
        if (caretLine < FTags.Count()) {
            const QString& tag = c.Start ? FTags[caretLine].StartTag : FTags[caretLine].EndTag;
            if (c.Edit->text() != tag)
                c.Edit->setText(tag);
        }
    }
    FUpdatingBoxes = false;
}

void TWordMakeEditor::RefreshTagsIfMoved()
{
    if (ColumnsLayout() != FColumnsShown)
        RefreshTags();
}

TWordMakeEditor::TColumnsLayout TWordMakeEditor::ColumnsLayout() const
{
    TColumnsLayout layout;
    layout.CaretLine = CaretLine();
    layout.Lines = FEditor->GetItemCount();
    layout.Entries = FTags.Count();
    layout.CaretShift = FCaretShift;
    TRDEditRDData* data = FEditor->EditData();
    int x = 0;
    if (layout.CaretLine >= 0 && layout.CaretLine < layout.Lines) {
        data->GetItemClientCoords(layout.CaretLine, x, layout.CaretTop);
        if (layout.CaretLine + 1 < layout.Lines)
            data->GetItemClientCoords(layout.CaretLine + 1, x, layout.NextTop);
    }
    return layout;
}

// Runs for every key that moves the caret, typing too: only what changed
// is repainted, with the one repaint that follows the key.
void TWordMakeEditor::CaretMove()
{
    if (FFillingBelowView)
        return;
    int x = 0, top = 0;
    const int line = CaretLine();
    if (line >= 0 && FEditor->EditData()->GetItemClientCoords(line, x, top) && FEditor->CaretPos().y() >= -1)
        FCaretShift = FEditor->CaretPos().y() - top;
    // The editor shows the caret line's band: a new line repaints it.
    if (line != FEditorCaretLine) {
        FEditorCaretLine = line;
        FEditor->viewport()->update();
    }
    RefreshTagsIfMoved();
    ShowLineChinese();
    if (OnCaretMoved)
        OnCaretMoved();
}

void TWordMakeEditor::TagBoxChange(const TWordMakeColumn& column)
{
    if (FUpdatingBoxes)
        return;
    const int line = CaretLine();
    if (line < 0 || line >= FTags.Count())
        return;
    (column.Start ? FTags[line].StartTag : FTags[line].EndTag) = column.Edit->text();
}

void TWordMakeEditor::ChinaChange()
{
    if (FUpdatingBoxes)
        return;
    const int line = CaretLine();
    if (line >= 0 && line < FTags.Count())
        FTags[line].China = FChina->toPlainText();
}

// Every column is drawn alike: the caret line's band, and the tags of the
// other lines at the heights the editor lays their lines out. The caret
// line's tags are in the edit boxes, placed while the first column is
// painted.
void TWordMakeEditor::PaintColumn(TCanvas& canvas, TWordMakeColumn& column)
{
    column.Stamps.clear();
    const QRect area = column.Box->rect();
    canvas.BrushColor = WordMakeClientColor;
    canvas.BrushStyle = TBrushStyle::Solid;
    canvas.FillRect(area);
    const int count = FTags.Count();
    const int itemCount = FEditor->GetItemCount();
    if (count == 0 || itemCount == 0)
        return;
    const int caretLine = std::clamp(FEditor->GetCaretItemIndex(), 0, itemCount - 1);
    TRDEditRDData* data = FEditor->EditData();
    // The lines' tops as the editor lays them out, in the column's pixels,
    // shifted as the caret's rectangle stands against its line.
    const QPoint origin = column.Box->mapFromGlobal(FEditor->viewport()->mapToGlobal(QPoint(0, 0)));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int pitch = WordMakeReferencePitch;
    if (itemCount >= 2 && data->GetItemCoords(0, x0, y0) && data->GetItemCoords(1, x1, y1) && y1 > y0)
        pitch = y1 - y0;
    const int caretTop = ColumnCaretTop(column, caretLine);
    const auto lineTop = [&](int i) {
        int x = 0, top = 0;
        if (i < itemCount && data->GetItemClientCoords(i, x, top))
            return top + origin.y() + FCaretShift;
        return caretTop + (i - caretLine) * pitch;
    };
    const bool start = column.Start;
    const auto tagOf = [start, this](int i) { return start ? FTags[i].StartTag : FTags[i].EndTag; };

    canvas.BrushColor = WordMakeBandColor;
    canvas.FillRect(QRect(0, caretTop - 4, area.width(), pitch));
    canvas.Font = WordMakeLabelFont(WordMakeTagColor);
    canvas.Font.Size = 10;
    canvas.BrushColor = WordMakeClientColor;

    // Placed already when the columns were asked to repaint; a paint for
    // another reason (the editor scrolled, the form resized) places them too.
    if (&column == &FColumns.front())
        PlaceTagBoxes();

    for (int i = std::min(caretLine, count) - 1; i >= 0; --i) {
        const int top = lineTop(i);
        if (top + 3 < -29)
            break;
        canvas.TextOut(5, top + 3, tagOf(i));
        column.Stamps.push_back({QRect(0, top - 4, area.width(), pitch), i});
    }
    const int last = FOptions.TagsBelowToEditorEnd ? std::min(count, itemCount) : count;
    for (int i = caretLine + 1; i < last; ++i) {
        const int top = lineTop(i);
        if (top + 3 > area.height())
            break;
        canvas.TextOut(5, top + 3, tagOf(i));
        column.Stamps.push_back({QRect(0, top - 4, area.width(), pitch), i});
    }
}

void TWordMakeEditor::ColumnMouseDown(const TWordMakeColumn& column, int x, int y)
{
    for (const TWordMakeStampItem& item : column.Stamps)
        if (PointInRect(x, y, item.Rect)) {
            FEditor->setFocus();
            GotoLine(item.Line);
            return;
        }
}

// ------------------------------------------------------------ keys

void TWordMakeEditor::KeyDown(uint16_t& key, TShiftState shift)
{
    // A split or a cut whose key-up did not come (a key held down and
    // repeating) is finished first.
    if (FTags.CutPending())
        ApplyEdit(FTags.EndCut());
    if (FEnterPending)
        TakeUpSplit();
    // Lines never hold tabs: Tab and Shift+Tab go on to the controls around
    // the editor, as they do in the rest of the screen.
    if (key == WordMakeKeyTab && !(shift & (ssCtrl | ssAlt))) {
        key = 0;
        const bool back = shift & ssShift;
        QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                      back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(FOwner, &tab);
        return;
    }
    if (key == WordMakeKeyReturn)
        FEnterPending = true;
    const int line = CaretLine();
    const int offset = CaretOffset();
    const QByteArray text = line >= 0 && line < FEditor->GetItemCount() ? FEditor->GetItemText(line) : QByteArray();
    const bool ctrl = shift & ssCtrl;
    const bool plain = !(shift & (ssCtrl | ssShift | ssAlt));

    if (key == WordMakeKeyBack) {
        if (FEditor->HasSelection()) {
            key = 0;
            return;
        }
        if (offset == 1) {
            if (line == 0) {
                key = 0;
                return;
            }
            const TWordMakeEdit edit = FTags.BackspaceAtLineStart(line, EditorLines());
            if (edit.Swallow) {
                key = 0;
                ApplyEdit(edit);
            } else {
                // The untouched line went with its entry; the editor joins it.
                FEditor->ClearUndoHistory();
                FJoinPending = true;
            }
            return;
        }
        if (const int n = WordMakeWideCharBefore(text, offset)) {
            key = 0;
            FEditor->SetSelectionBounds(line, offset - n, line, offset);
            FEditor->DeleteSelection();
        }
        return;
    }
    if (key == WordMakeKeyDelete && !FEditor->HasSelection()) {
        if (offset == text.size() + 1) {
            key = 0;
            ApplyEdit(FTags.DeleteAtLineEnd(line, EditorLines()));
            return;
        }
        if (const int n = WordMakeWideCharAfter(text, offset)) {
            key = 0;
            FEditor->SetSelectionBounds(line, offset, line, offset + n);
            FEditor->DeleteSelection();
        }
        return;
    }
    if (((key == WordMakeKeyX && ctrl) || key == WordMakeKeyDelete) && FEditor->HasSelection()) {
        TWordMakeBounds bounds;
        FEditor->GetSelectionBounds(bounds.StartLine, bounds.StartOffset, bounds.EndLine, bounds.EndOffset, false);
        FTags.BeginCut(bounds, EditorLines());
        return;
    }
    if (key == WordMakeKeyLeft && plain) {
        if (const int n = WordMakeWideCharBefore(text, offset)) {
            key = 0;
            FEditor->SetSelectionBounds(line, offset - n, line, offset - n);
        }
        return;
    }
    if (key == WordMakeKeyRight && plain) {
        if (const int n = WordMakeWideCharAfter(text, offset)) {
            key = 0;
            FEditor->SetSelectionBounds(line, offset + n, line, offset + n);
        }
        return;
    }
    if (key == WordMakeKeyV && ctrl) {
        key = 0;
        // The clipboard passes through the buffer editor, which takes its
        // content in its own styles; the line editor pastes that.
        FBuffer->ClearDocument();
        FBuffer->Paste();
        FBuffer->SelectAllItems();
        FBuffer->CopySelection();
        const int before = FEditor->GetItemCount();
        FEditor->Paste();
        NormalisePastedLines();
        ApplyEdit(FTags.AfterPaste(CaretLine(), CaretOffset(), EditorLines()));
        // The editor's undo must not take back lines the tags now count.
        if (FEditor->GetItemCount() != before)
            FEditor->ClearUndoHistory();
        return;
    }
}

void TWordMakeEditor::NormalisePastedLines()
{
    // One text item a line: pasted text in other styles, several items in
    // one paragraph, or items that are not text (pictures, tables) are made
    // into plain lines again; a table's cells each give a line.
    TRDEditRDData* data = FEditor->EditData();
    const int count = FEditor->GetItemCount();
    bool plainLines = true;
    for (int i = 0; i < count && plainLines; ++i) {
        const TCustomRDItemInfo* item = data->ItemAt(i);
        plainLines = item->StyleNo == 0 && item->ParaNo == 0 && !(item->ItemOptions & rdioUnicode) &&
                     data->StartsNewLine(i);
    }
    if (plainLines)
        return;
    const int caretItem = CaretLine();
    const int caretOffset = CaretOffset();
    const uint32_t codePage = data->CodePageOfStyle(0);
    std::vector<QByteArray> lines;
    int caretLine = 0;
    int caretAt = 1;
    for (int i = 0; i < count; ++i) {
        const TCustomRDItemInfo* item = data->ItemAt(i);
        if (lines.empty() || data->StartsNewLine(i))
            lines.emplace_back();
        if (const auto* table = dynamic_cast<const TRDTableItemInfo*>(item)) {
            std::vector<QByteArray> cells;
            AppendTableLines(*table, codePage, cells);
            if (!cells.empty()) {
                if (lines.back().isEmpty())
                    lines.pop_back();  // the table's own line
                lines.insert(lines.end(), cells.begin(), cells.end());
            }
            if (i == caretItem) {
                caretLine = static_cast<int>(lines.size()) - 1;
                caretAt = static_cast<int>(lines.back().size()) + 1;
            }
            continue;
        }
        QByteArray text;
        if (item->StyleNo >= 0)
            text = item->ItemOptions & rdioUnicode ? QStringToAnsi(codePage, FEditor->GetItemTextW(i))
                                                   : FEditor->GetItemText(i);
        text.replace('\t', ' ');
        if (i == caretItem) {
            caretLine = static_cast<int>(lines.size()) - 1;
            caretAt = static_cast<int>(lines.back().size()) + (item->StyleNo >= 0 ? std::max(1, caretOffset) : 1);
        }
        lines.back() += text;
    }
    FEditor->ClearDocument();
    for (const QByteArray& line : lines)
        FEditor->AddTextInNewParagraph(line, 0, 0);
    FEditor->FormatDocument();
    if (!lines.empty()) {
        caretAt = std::clamp(caretAt, 1, static_cast<int>(lines[static_cast<size_t>(caretLine)].size()) + 1);
        FEditor->SetSelectionBounds(caretLine, caretAt, caretLine, caretAt);
    }
    FEditor->ClearUndoHistory();
}

void TWordMakeEditor::TakeUpSplit()
{
    FEnterPending = false;
    const TWordMakeEdit edit = FTags.SplitBefore(CaretLine(), EditorLines());
    ApplyEdit(edit);
    if (FOptions.ClearChinaOnEverySplit || edit.DroppedLastLine) {
        FUpdatingBoxes = true;
        FChina->clear();
        FUpdatingBoxes = false;
    }
    ShowLineChinese();
}

void TWordMakeEditor::KeyUp(uint16_t& key)
{
    if ((key == WordMakeKeyX || key == WordMakeKeyDelete) && FTags.CutPending()) {
        const TWordMakeEdit edit = FTags.EndCut();
        if (edit.Swallow) {
            key = 0;
            ApplyEdit(edit);
        }
    } else if (key == WordMakeKeyReturn) {
        if (FEnterPending)
            TakeUpSplit();
    } else if (key == WordMakeKeyBack && FJoinPending) {
        FEditor->ClearUndoHistory();
    }
    FJoinPending = false;
    // Whatever the key did (a repeated Enter, Enter over a selection of
    // several lines), one entry a line.
    if (FEditor->GetItemCount() != FTags.Count())
        ApplyEdit(FTags.AfterPaste(CaretLine(), CaretOffset(), EditorLines()));
    RefreshTagsIfMoved();
}

// ------------------------------------------------------------ tools

TWordMakeTools::TWordMakeTools() = default;

// The editors are the maker's to free, before this frees their sheets.
TWordMakeTools::~TWordMakeTools() = default;

void TWordMakeTools::BuildEditors(QWidget* editorParent, QWidget* chinaParent)
{
    RDStyle = MakeWordMakeSheet(false);
    RDStyleBuffer = MakeWordMakeSheet(true);
    rdeEdit = new TRichDocEdit(editorParent);
    rdeEdit->setObjectName(QStringLiteral("rdeEdit"));
    SetUpWordMakeEditor(rdeEdit, RDStyle.get());
    rdeBuffer = new TRichDocEdit(editorParent);
    rdeBuffer->setObjectName(QStringLiteral("rdeBuffer"));
    SetUpWordMakeEditor(rdeBuffer, RDStyleBuffer.get());
    rdeBuffer->hide();

    panChina = new QWidget(chinaParent);
    panChina->setObjectName(QStringLiteral("panChina"));
    SetWidgetColor(panChina, WordMakeClientColor);
    labChinaTitle = NewLabel(panChina, QStringLiteral("译文"));
    labChinaTitle->setObjectName(QStringLiteral("labChinaTitle"));
    SetLabelFont(labChinaTitle, WordMakeLabelFont(WordMakeTagColor));
    labChinaTitle->move(10, 6);
    ediChina = new QTextEdit(panChina);
    ediChina->setObjectName(QStringLiteral("ediChina"));
    ediChina->setAcceptRichText(false);
    ediChina->setFrameShape(QFrame::NoFrame);
    QPalette palette = ediChina->palette();
    FixSkinColors(palette, QPalette::Base, ToQColor(clWhite), ToQColor(WordMakeTextColor));
    ediChina->setPalette(palette);
}

TPiboSpeedButton* TWordMakeTools::MakeToolButton(QWidget* parent, const char* name, int kind, const QString& hint,
                                                 std::function<void()> action)
{
    auto* b = new TPiboSpeedButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetPiboSpeedButtonType(static_cast<TPiboSpeedButtonType>(kind));
    b->setToolTip(hint);
    if (action)
        b->OnClick = [action = std::move(action)] { RunGuarded(action); };
    return b;
}

void TWordMakeTools::BuildTools(QWidget* playParent, QWidget* toolParent, const QString& timeText,
                                TWordMakeToolActions actions)
{
    FActions = std::move(actions);
    const TWordMakeToolActions& a = FActions;
    panPlayTool = new QWidget(playParent);
    panPlayTool->setObjectName(QStringLiteral("panPlayTool"));
    SetWidgetColor(panPlayTool, clBlack);
    piboProgress = new TPiboProgressBar(panPlayTool);
    piboProgress->setObjectName(QStringLiteral("piboProgress"));
    piboProgress->OnClick = [this] { RunGuarded(FActions.Progress); };
    piboProgress->OnPositionChange = [] {};
    ppsbSound = MakeToolButton(panPlayTool, "ppsbSound", psbtSound, QStringLiteral("开/关声音"), a.Sound);
    PiboSoundVolume = new TPiboSoundVolume(panPlayTool);
    PiboSoundVolume->setObjectName(QStringLiteral("PiboSoundVolume"));
    PiboSoundVolume->setToolTip(QStringLiteral("调节声音大小"));
    PiboSoundVolume->OnClick = [this] { RunGuarded(FActions.Volume); };
    piboProgress->move(10, (WordMakePlayToolHeight - piboProgress->height()) / 2);

    Panel3 = new QWidget(toolParent);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    SetWidgetColor(Panel3, WordMakeToolColor);
    ppsbOpen = MakeToolButton(Panel3, "ppsbOpen", psbtWorkFileOpen, QStringLiteral("打开"), a.Open);
    psbPlay = MakeToolButton(Panel3, "psbPlay", psbtWorkPlay, QStringLiteral("播放/暂停"), a.Play);
    psbPause = MakeToolButton(Panel3, "psbPause", psbtWorkPause, QStringLiteral("播放/暂停"), a.Pause);
    psbStop = MakeToolButton(Panel3, "psbStop", psbtWorkStop, QStringLiteral("停止"), a.Stop);
    psbQuick = MakeToolButton(Panel3, "psbQuick", psbtWorkQuick, QStringLiteral("快退"), a.Quick);
    psbSlow = MakeToolButton(Panel3, "psbSlow", psbtWorkSlow, QStringLiteral("快进"), a.Slow);
    ppsbAdd = MakeToolButton(Panel3, "ppsbAdd", psbtWorkAdd, QStringLiteral("增加时间标签"), a.Add);
    ppsbEdit = MakeToolButton(Panel3, "ppsbEdit", psbtWorkEdit, QStringLiteral("标记时间标签"), a.Edit);
    ppsbDelete = MakeToolButton(Panel3, "ppsbDelete", psbtWorkDelete, QStringLiteral("删除时间标签"), a.Delete);
    psbSave = MakeToolButton(Panel3, "psbSave", psbtWorkSave, QStringLiteral("保存"), a.Save);
    // Undo and redo of the maker's own have no action and stay hidden.
    ppsbUndo = MakeToolButton(Panel3, "ppsbUndo", psbtWorkUndo, QStringLiteral("撤销"), nullptr);
    psbRedo = MakeToolButton(Panel3, "psbRedo", psbtWorkRedo, QStringLiteral("取消撤销"), nullptr);
    ppsbUndo->hide();
    psbRedo->hide();
    int x = 12;
    for (TPiboSpeedButton* b : {ppsbOpen, psbPlay, psbStop, psbQuick, psbSlow, ppsbAdd, ppsbEdit, ppsbDelete, psbSave}) {
        b->move(x, 10);
        x += b->width() + 10;
    }
    psbPause->move(psbPlay->pos());
    psbPause->hide();
    labKey = NewLabel(Panel3, QStringLiteral("快捷键： 播放（F5）| 快退（F7）| 快进（F8）| 时间标签（F9）"));
    labKey->setObjectName(QStringLiteral("labKey"));
    SetLabelFont(labKey, WordMakeLabelFont(WordMakeKeyColor));
    FTimeStart = timeText;
    labTime = NewLabel(Panel3, timeText);
    labTime->setObjectName(QStringLiteral("labTime"));
    SetLabelFont(labTime, WordMakeLabelFont(WordMakeTimeColor, -16, true));
}

void TWordMakeTools::LayoutPlayTool()
{
    const int barWidth =
        panPlayTool->width() - piboProgress->Left() - ppsbSound->width() - PiboSoundVolume->Width() - 20;
    piboProgress->SetWidth(std::max(0, barWidth));
    ppsbSound->move(piboProgress->Left() + piboProgress->Width() + 10,
                    (WordMakePlayToolHeight - ppsbSound->height()) / 2);
    PiboSoundVolume->move(ppsbSound->x() + ppsbSound->width() + 5,
                          (WordMakePlayToolHeight - PiboSoundVolume->height()) / 2);
    piboProgress->SetPosition(piboProgress->Position());
}

void TWordMakeTools::ShowPlayState(bool active)
{
    // A button that cannot be used keeps the focus at its place, where
    // Space does nothing.
    ShowPlayOrPause(psbPlay, psbPause, active);
    SetEnabledKeepingFocus(psbStop, active);
    SetEnabledKeepingFocus(psbQuick, active);
    SetEnabledKeepingFocus(psbSlow, active);
    ppsbUndo->setEnabled(false);
    psbRedo->setEnabled(false);
}

void TWordMakeTools::RunHotKey(qint32 id, bool active)
{
    if (id == 0)
        return;
    RunGuarded([this, id, active] {
        if (id == SystemPara.HotKeyF5) {
            if (active)
                FActions.Pause();
            else
                FActions.Play();
        } else if (id == SystemPara.HotKeyF7) {
            if (psbQuick->isEnabled())
                FActions.Quick();
        } else if (id == SystemPara.HotKeyF8) {
            if (psbSlow->isEnabled())
                FActions.Slow();
        } else if (id == SystemPara.HotKeyF9) {
            if (ppsbEdit->isEnabled())
                FActions.Edit();
        }
    });
}

void TWordMakeTools::ppsbSoundClick()
{
    ToggleSound(FTransport.get(), ppsbSound, PiboSoundVolume);
}

void TWordMakeTools::PiboSoundVolumeClick()
{
    ApplyVolume(FTransport.get(), PiboSoundVolume);
}

void TWordMakeTools::piboProgressClick()
{
    SeekToBar(FTransport.get(), piboProgress, FFollowProgress);
}
