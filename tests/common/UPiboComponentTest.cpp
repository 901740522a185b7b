/*
 * Checks how the buttons and the check box draw and react by giving each registered picture a
 * solid colour of its own, sending mouse events straight to a widget and reading pixels from a
 * grab of the window. TTestPictures holds the link between the two ends: it hands out colours,
 * registers pictures under resource names and turns a grabbed pixel back into a name. Fixtures
 * pair it with a shown TTestWindow that is the parent of the control under test. Pictures have to
 * be registered before the control loads them, because a missing one raises EResNotFound, apart
 * from the page button's icon. Tests that register a picture a second time compare raw colours,
 * since the old and the new colour both lead to the same name.
 */
#include "UPiboComponent.h"

#include "TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Test pictures: solid pictures of a colour of their own, so that a grab of the
// window tells which picture a control drew.
// ---------------------------------------------------------------------------

constexpr QRgb Background = qRgb(1, 2, 3);
// Lies outside what NextColour can produce, whose red stops at 219, so a generated picture has no
// see-through pixels by accident.
constexpr QRgb Magenta = qRgb(255, 0, 255);

// Registers pictures under the names a test uses and puts back what was
// registered before when it goes.
class TTestPictures {
public:
    TTestPictures() = default;
    // Copying is ruled out because each copy would put the saved pictures back in its own
    // destructor.
    TTestPictures(const TTestPictures&) = delete;
    TTestPictures& operator=(const TTestPictures&) = delete;

    ~TTestPictures()
    {
        for (const TSaved& saved : FSaved) {
            // The lambda captures a copy of the image, because FSaved is gone once this destructor
            // ends while the registration stays.
            if (saved.Existed)
                RegisterBitmapResource(saved.Name, [image = saved.Image] { return image; });
            else
                UnregisterBitmapResource(saved.Name);
        }
    }

    // A solid picture in a new colour; returns the colour.
    QRgb Add(const QString& name, QSize size)
    {
        const QRgb colour = NextColour();
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        // The colour passed on is the one NameOf will look up, so it must be the one the image was
        // filled with.
        Add(name, image, colour);
        return colour;
    }

    // For pictures of more than one colour: only the given colour is tied to the name, and other
    // pixels come out of NameOf as hex. An older colour of the same name stays in FNames, so
    // NameOf cannot tell a stale picture from its replacement.
    void Add(const QString& name, const QImage& image, QRgb colour)
    {
        // Has to come before the registration, or the test's own image would be saved as the one
        // to put back.
        Save(name);
        RegisterBitmapResource(name, [image] { return image; });
        FNames.insert(colour, name);
    }

    // Takes the picture away, as one the program does not have.
    void AddMissing(const QString& name)
    {
        Save(name);
        UnregisterBitmapResource(name);
    }

    // The picture whose colour this is, "background" or the colour in hex.
    QString NameOf(QRgb pixel) const
    {
        // The keys come from qRgb, which sets alpha to 255, so the pixel gets the same alpha
        // before it is compared.
        pixel |= 0xFF000000;
        if (pixel == Background)
            return QStringLiteral("background");
        // A colour that is not registered gives a readable failure text: the icon column qRgb(0,
        // 0, 200) becomes "#0000c8".
        return FNames.value(pixel, QStringLiteral("#%1").arg(pixel & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    }

    // Steps a counter until it meets a colour that is neither registered nor handed out before.
    // Marking it in FUsed at once keeps it unique even if the caller paints with it and never
    // registers it, as the magenta test does with its corner pixel.
    QRgb NextColour()
    {
        for (;;) {
            ++FCount;
            // The first count gives (93, 137, 59). Red stays within 40 to 219, green within 40 to
            // 209 and blue within 30 to 219, which keeps the result apart from Background, Magenta
            // and the near-white that the caption tests search for. Widening a range can break
            // those tests.
            const QRgb colour = qRgb(40 + (FCount * 53) % 180, 40 + (FCount * 97) % 170, 30 + (FCount * 29) % 190);
            if (!FNames.contains(colour) && !FUsed.contains(colour)) {
                FUsed.insert(colour, true);
                return colour;
            }
        }
    }

private:
    // What a name stood for before the test touched it; Image is null when Existed is false.
    struct TSaved {
        QString Name;
        bool Existed;
        QImage Image;
    };

    // Records a name only the first time. A test may add, replace and remove the same picture, and
    // a later call would otherwise save the test's own picture over the original.
    void Save(const QString& name)
    {
        for (const TSaved& saved : FSaved)
            if (saved.Name == name)
                return;
        const bool existed = BitmapResourceExists(name);
        // The load is skipped for a name that is not registered, so saving does not depend on how
        // a failed load behaves.
        FSaved.push_back({name, existed, existed ? LoadBitmapResource(name) : QImage()});
    }

    std::vector<TSaved> FSaved;
    // Several colours may lead to one name, one for each time the name was registered.
    QHash<QRgb, QString> FNames;
    QHash<QRgb, bool> FUsed;
    int FCount = 0;
};

// A shown window with a plain background for the controls under test.
class TTestWindow : public QWidget {
public:
    // The window fills itself with Background, so a transparent pixel of a control reads as
    // "background" in NameOf.
    TTestWindow()
    {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor::fromRgb(Background));
        setPalette(palette);
        setAutoFillBackground(true);
        resize(320, 160);
        show();
        ProcessEvents();
    }

    // grab() renders the window with its children into a pixmap, so each call makes the visible
    // controls paint again. RGB32 drops the alpha channel, which lets pixels be compared directly
    // with qRgb values.
    QImage Grab() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// ---------------------------------------------------------------------------
// Synthetic mouse input
// ---------------------------------------------------------------------------

enum class TStep { Move, Leave, LeftDown, LeftUp, RightDown, Disable };

// sendEvent delivers before it returns, so the caller can check the result on the next line. It
// goes to exactly this widget without a search for a child under the position, which is why tests
// of composed controls pass their PaintBox().
void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint pos = {1, 1})
{
    const QPointF local(pos);
    // Qt lists the buttons still held after the event: a press includes its own button, a release
    // no longer does and a move here has none. A press names just its own button, even when an
    // earlier step left another one down.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void SendLeave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// Sends no move first, so the control has to accept a click without having been hovered.
void Click(QWidget* widget)
{
    SendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton);
}

// Runs a step on the widget that receives the mouse; Disable is the caller's.
void RunMouseStep(QWidget* widget, TStep step)
{
    switch (step) {
    case TStep::Move:
        SendMouse(widget, QEvent::MouseMove, Qt::NoButton);
        break;
    case TStep::Leave:
        SendLeave(widget);
        break;
    case TStep::LeftDown:
        SendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton);
        break;
    case TStep::LeftUp:
        SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton);
        break;
    case TStep::RightDown:
        SendMouse(widget, QEvent::MouseButtonPress, Qt::RightButton);
        break;
    case TStep::Disable:
        break;
    }
}

// ---------------------------------------------------------------------------
// TPiboSpeedButton
// ---------------------------------------------------------------------------

// The pictures of the kinds the tests use; an empty name is the normal picture.
struct TKindPictures {
    TPiboSpeedButtonType Kind;
    const char* Normal;
    const char* Disabled;
    const char* Hover;
    // Shared by all pictures of the kind; the size test expects the button to take it on.
    QSize Size;
};

// A kind without a hover or disabled picture is expected to fall back to its normal one while its
// role still changes: psbtPlay after a move shows SpeedButtonNormalBG_Play in the role "hover".
// Absent names are empty strings and not null, because RegisterKind reads their first character.
const TKindPictures KindPictures[] = {
    {psbtAddSentence, "SpeedButtonNormalBG_AddSentence", "SpeedButtonEnabledBG_AddSentence", "", {16, 16}},
    {psbtPlay, "SpeedButtonNormalBG_Play", "SpeedButtonEnabledBG_Play", "", {13, 13}},
    {psbtChina, "SpeedButtonNormalBG_China", "SpeedButtonEnabledBG_China", "", {15, 16}},
    {psbtEnglish, "SpeedButtonNormalBG_English", "SpeedButtonEnabledBG_English", "", {15, 16}},
    {psbtSound, "SpeedButtonNormalBG_Sound", "SpeedButtonEnabledBG_Sound", "", {17, 16}},
    {psbtClose, "FormCloseNormal", "", "", {16, 16}},
    {pbstInfoButton, "ShowInfoButtonNormal", "ShowInfoButtonEnabled", "ShowInfoButtonMove", {79, 23}},
    {pbstLoginButton, "LoginButtonNormal", "", "LoginButtonMove", {75, 26}},
    {psbtRecordListen, "RecordListenNormal", "RecordListenEnabled", "", {167, 49}},
    {psbtRecordSpeak, "RecordSpeakNormal", "RecordSpeakEnabled", "", {167, 49}},
    {psbtWorkPlay, "WorkPlayNormal", "WorkPlayEnabled", "WorkPlayMove", {19, 19}},
    {psbtCheckButton, "CheckButtonNormal", "", "CheckButtonMove", {94, 29}},
};

const TKindPictures& PicturesOf(TPiboSpeedButtonType kind)
{
    for (const TKindPictures& pictures : KindPictures)
        if (pictures.Kind == kind)
            return pictures;
    // A kind missing from the table ends the test with a clear message instead of running with no
    // pictures registered.
    throw std::logic_error("kind without test pictures");
}

class SpeedButtonTest : public ::testing::Test {
protected:
    // Each call draws new colours, so calling it again replaces the pictures of the kind and
    // brings back one taken away by AddMissing.
    void RegisterKind(TPiboSpeedButtonType kind)
    {
        const TKindPictures& kindPictures = PicturesOf(kind);
        for (const char* name : {kindPictures.Normal, kindPictures.Disabled, kindPictures.Hover})
            if (*name)
                Pictures.Add(QString::fromLatin1(name), kindPictures.Size);
    }

    // Registers the pictures first, because the type setter raises when one of them is missing.
    // The button is a child of Window, yet callers may hold it in a unique_ptr: deleted before the
    // window, a QObject takes itself off its parent's list and is not deleted twice.
    TPiboSpeedButton* NewButton(TPiboSpeedButtonType kind)
    {
        RegisterKind(kind);
        auto* button = new TPiboSpeedButton(&Window);
        button->move(10, 10);
        button->show();
        button->SetPiboSpeedButtonType(kind);
        return button;
    }

    // The picture drawn at a point of the button.
    QString PictureAt(TPiboSpeedButton* button, QPoint point = {3, 3})
    {
        // The button is a direct child of Window, so its pos() is already in the coordinates of
        // the grab.
        return Pictures.NameOf(Window.Grab().pixel(button->pos() + point));
    }

    // Declared before Window so that it is destroyed after it: the controls are gone by the time
    // the original pictures are put back.
    TTestPictures Pictures;
    TTestWindow Window;
};

TEST_F(SpeedButtonTest, ConstructionDefaults)
{
    // Nothing is registered here, so these values hold before a type has been set.
    TPiboSpeedButton button(&Window);
    EXPECT_EQ(button.size(), QSize(16, 16));
    EXPECT_TRUE(button.ButtonEnabled());
    EXPECT_EQ(button.Font.Name, QStringLiteral("宋体"));
    EXPECT_EQ(button.Font.Size, 9);
    EXPECT_EQ(button.Font.Color, TColor(0xFFFFFF));
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.PiboSpeedButtonType(), psbtAddSentence);
}

// Each case replays its steps on a new button and checks both picture and role. The role is needed
// because states can share a picture: a pressed psbtWorkPlay draws WorkPlayNormal just as an idle
// one does, and only "down" tells them apart.
TEST_F(SpeedButtonTest, MouseAndEnabledStateChooseThePicture)
{
    struct TCase {
        TPiboSpeedButtonType Kind;
        std::vector<TStep> Steps;
        const char* Picture;
        const char* Role;
    };
    const TCase cases[] = {
        {psbtWorkPlay, {}, "WorkPlayNormal", "normal"},
        {psbtWorkPlay, {TStep::Move}, "WorkPlayMove", "hover"},
        {psbtWorkPlay, {TStep::Move, TStep::Leave}, "WorkPlayNormal", "normal"},
        // The down picture of every kind is the normal one.
        {psbtWorkPlay, {TStep::Move, TStep::LeftDown}, "WorkPlayNormal", "down"},
        {psbtWorkPlay, {TStep::Move, TStep::LeftDown, TStep::LeftUp}, "WorkPlayMove", "hover"},
        {psbtWorkPlay, {TStep::Move, TStep::RightDown}, "WorkPlayMove", "hover"},
        // Disabled wins over pressed and hover.
        {psbtWorkPlay, {TStep::Move, TStep::LeftDown, TStep::Disable}, "WorkPlayEnabled", "disabled"},
        {psbtPlay, {TStep::Move}, "SpeedButtonNormalBG_Play", "hover"},
        {psbtPlay, {TStep::Disable}, "SpeedButtonEnabledBG_Play", "disabled"},
        {pbstLoginButton, {TStep::Move}, "LoginButtonMove", "hover"},
        {pbstLoginButton, {TStep::Move, TStep::LeftDown}, "LoginButtonNormal", "down"},
        {pbstLoginButton, {TStep::Disable, TStep::Move}, "LoginButtonNormal", "disabled"},
        {pbstInfoButton, {TStep::Move}, "ShowInfoButtonMove", "hover"},
        {pbstInfoButton, {TStep::Disable}, "ShowInfoButtonEnabled", "disabled"},
        {psbtClose, {TStep::Move}, "FormCloseNormal", "hover"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 after %2 steps").arg(c.Picture).arg(c.Steps.size()).toStdString());
        // Owned by the loop turn, so the button leaves the window before the next one is placed at
        // the same spot.
        std::unique_ptr<TPiboSpeedButton> button(NewButton(c.Kind));
        for (TStep step : c.Steps) {
            // This is the button's own on/off state, separate from QWidget::setEnabled, which the
            // greying test uses. The steps after it still reach the button, as in the case that
            // disables first and then moves.
            if (step == TStep::Disable)
                button->SetButtonEnabled(false);
            else
                RunMouseStep(button.get(), step);
        }
        EXPECT_EQ(PictureAt(button.get()), QString::fromLatin1(c.Picture));
        EXPECT_EQ(button->CurrentPictureRole(), QString::fromLatin1(c.Role));
    }
}

// Here "disabled" means SetButtonEnabled(false). The two enabled cases at the end show that the
// same click does fire, so a count of 0 comes from the state and not from a click that got lost.
TEST_F(SpeedButtonTest, DisabledButtonSwallowsClicksExceptForFourKinds)
{
    struct TCase {
        TPiboSpeedButtonType Kind;
        bool Enabled;
        bool Fires;
    };
    const TCase cases[] = {
        {psbtChina, false, true},        {psbtEnglish, false, true},       {psbtSound, false, true},
        {psbtRecordListen, false, true}, {psbtPlay, false, false},         {psbtAddSentence, false, false},
        {pbstLoginButton, false, false}, {psbtRecordSpeak, false, false},  {psbtCheckButton, false, false},
        {psbtPlay, true, true},          {pbstLoginButton, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1 enabled %2").arg(c.Kind).arg(c.Enabled).toStdString());
        std::unique_ptr<TPiboSpeedButton> button(NewButton(c.Kind));
        button->SetButtonEnabled(c.Enabled);
        int clicks = 0;
        button->OnClick = [&clicks] { ++clicks; };
        Click(button.get());
        EXPECT_EQ(clicks, c.Fires ? 1 : 0);
    }
}

// Look and behaviour are separate: this kind draws as disabled and still reports the click, so
// neither may be derived from the other.
TEST_F(SpeedButtonTest, DisabledSoundButtonShowsItsDisabledPictureAndStillClicks)
{
    std::unique_ptr<TPiboSpeedButton> button(NewButton(psbtSound));
    button->SetButtonEnabled(false);
    int clicks = 0;
    button->OnClick = [&clicks] { ++clicks; };
    Click(button.get());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(PictureAt(button.get()), QStringLiteral("SpeedButtonEnabledBG_Sound"));
}

// Whether every pixel of image is a grey (no colour of its own).
bool AllGrey(const QImage& image)
{
    // An image without pixels passes as grey, so callers have to hand over a real area.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
            // A difference of 1 between channels is allowed for rounding: (120, 121, 120) counts
            // as grey, (120, 122, 120) does not.
            if (high - low > 1)
                return false;
        }
    return true;
}

// A button that cannot be used (the widget disabled, as the screens disable
// their buttons while playing) is drawn greyed, picture and caption, whether
// its kind has a disabled picture or not and whatever its own on/off look;
// enabled again it draws as before.
TEST_F(SpeedButtonTest, AButtonThatCannotBeUsedIsDrawnGreyed)
{
    struct TCase {
        TPiboSpeedButtonType Kind;
        bool ButtonEnabled;
        const char* Caption;
    };
    const TCase cases[] = {
        {pbstInfoButton, true, "保存录音"},
        {psbtPlay, true, ""},
        {psbtClose, true, ""},
        {psbtSound, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1 on %2").arg(c.Kind).arg(c.ButtonEnabled).toStdString());
        std::unique_ptr<TPiboSpeedButton> button(NewButton(c.Kind));
        button->SetButtonEnabled(c.ButtonEnabled);
        button->SetCaption(QString::fromUtf8(c.Caption));
        ProcessEvents();
        const QRect area = button->geometry();
        // Taken after kind, on/off state and caption are set, so it is the reference for both
        // later grabs. For psbtSound, which is switched off, it shows the coloured disabled
        // picture, and greying has to work on that one too.
        const QImage usable = Window.Grab().copy(area);
        // Without colour in the reference the grey check below would prove nothing.
        EXPECT_FALSE(AllGrey(usable));
        button->setEnabled(false);
        ProcessEvents();
        const QImage greyed = Window.Grab().copy(area);
        EXPECT_NE(greyed, usable);
        EXPECT_TRUE(AllGrey(greyed));
        button->setEnabled(true);
        ProcessEvents();
        // Compares the whole area exactly, so no trace of the greying may remain.
        EXPECT_EQ(Window.Grab().copy(area), usable);
    }
}

TEST_F(SpeedButtonTest, TakesTheSizeOfTheNormalPicture)
{
    for (TPiboSpeedButtonType kind : {pbstInfoButton, psbtRecordListen, psbtPlay}) {
        RegisterKind(kind);
        TPiboSpeedButton button(&Window);
        // Starts from a size that none of the kinds has, so the expected one can only come from
        // the setter: psbtPlay has to shrink from 200 x 50 to 13 x 13.
        button.resize(200, 50);
        button.SetPiboSpeedButtonType(kind);
        EXPECT_EQ(button.size(), PicturesOf(kind).Size) << kind;
    }
}

// Setting an unchanged kind must not return early, since that would keep the old picture.
TEST_F(SpeedButtonTest, SettingTheSameKindLoadsThePicturesAgain)
{
    std::unique_ptr<TPiboSpeedButton> button(NewButton(psbtWorkPlay));
    const QRgb newNormal = Pictures.Add(QStringLiteral("WorkPlayNormal"), {19, 19});
    button->SetPiboSpeedButtonType(psbtWorkPlay);
    // Compares the colour itself; PictureAt would answer "WorkPlayNormal" for the old picture as
    // well.
    EXPECT_EQ(Window.Grab().pixel(button->pos() + QPoint(3, 3)), newNormal);
}

TEST_F(SpeedButtonTest, MissingPictureRaisesFromTheSetter)
{
    for (const char* missing : {"WorkPlayNormal", "WorkPlayEnabled", "WorkPlayMove"}) {
        // Also puts back the picture that the previous turn took away, so exactly one is missing
        // in each turn.
        RegisterKind(psbtWorkPlay);
        Pictures.AddMissing(QString::fromLatin1(missing));
        TPiboSpeedButton button(&Window);
        // The setter loads all three pictures, so it raises even for one that an idle button would
        // not draw.
        EXPECT_THROW(button.SetPiboSpeedButtonType(psbtWorkPlay), EResNotFound) << missing;
    }
}

TEST_F(SpeedButtonTest, MagentaPixelsAreTransparentWhateverTheCornerColour)
{
    // The bottom-left pixel would be the automatic transparent colour; the
    // speed button's pictures use magenta instead.
    const QRgb body = Pictures.NextColour();
    const QRgb corner = Pictures.NextColour();
    QImage image(19, 19, QImage::Format_RGB32);
    image.fill(body);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, Magenta);
    // The picture is 19 x 19, so (0, 18) is its bottom-left pixel. It has a colour different from
    // the body, which shows whether that pixel is treated as transparent.
    image.setPixel(0, 18, corner);

    std::unique_ptr<TPiboSpeedButton> button(NewButton(psbtWorkPlay));
    // Has to follow NewButton, which registers a solid picture under this name; the setter call
    // after it then loads the new image.
    Pictures.Add(QStringLiteral("WorkPlayNormal"), image, body);
    button->SetPiboSpeedButtonType(psbtWorkPlay);
    const QImage shot = Window.Grab();
    EXPECT_EQ(shot.pixel(button->pos() + QPoint(2, 2)), Background);
    EXPECT_EQ(shot.pixel(button->pos() + QPoint(0, 18)), corner);
    EXPECT_EQ(shot.pixel(button->pos() + QPoint(10, 10)), body);
}

TEST_F(SpeedButtonTest, CaptionIsCentredAndOnPaintRunsLast)
{
    std::unique_ptr<TPiboSpeedButton> button(NewButton(psbtCheckButton));
    button->SetCaption(QStringLiteral("确定"));
    // Pixel (0, 0) belongs to the picture, so red there means that the handler painted after it.
    button->OnPaint = [](TCanvas& canvas) { canvas.Painter().fillRect(QRect(0, 0, 1, 1), Qt::red); };
    const QImage shot = Window.Grab().copy(button->geometry());

    EXPECT_EQ(shot.pixel(0, 0), qRgb(255, 0, 0));
    // Grows into the bounding box of all near-white pixels, which are taken to be the caption.
    // Picture colours stay at 219 or below in every channel and the red pixel has no green, so
    // neither passes the limit of 235.
    QRect text;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qRed(shot.pixel(x, y)) > 235 && qGreen(shot.pixel(x, y)) > 235 && qBlue(shot.pixel(x, y)) > 235)
                text |= QRect(x, y, 1, 1);
    ASSERT_FALSE(text.isEmpty());
    // The picture is 94 x 29, so the centre is expected near (47, 14); 3 pixels of slack allow for
    // the shape of the glyphs.
    EXPECT_NEAR(text.center().x(), 94 / 2, 3);
    EXPECT_NEAR(text.center().y(), 29 / 2, 3);
}

// ---------------------------------------------------------------------------
// TPiboMainButton
// ---------------------------------------------------------------------------

class MainButtonTest : public ::testing::Test {
protected:
    // The main button has a normal, a hover and a down picture for each type, and its setter needs
    // all of them.
    void RegisterType(const QString& kind)
    {
        for (const char* prefix : {"MainButtonLeftBG_", "MainButtonMoveLeftBG_", "MainButtonDownLeftBG_"})
            Pictures.Add(QString::fromLatin1(prefix) + kind, {96, 36});
    }

    QString PictureAt(TPiboMainButton* button)
    {
        return Pictures.NameOf(Window.Grab().pixel(button->pos() + QPoint(2, 2)));
    }

    TTestPictures Pictures;
    TTestWindow Window;
};

TEST_F(MainButtonTest, EachTypeShowsItsPicturesForHoverAndPress)
{
    const std::pair<TMainButtonType, const char*> types[] = {
        {mbtLiuLan, "LiuLan"}, {mbtDanJu, "DanJu"},     {mbtZiYou, "ZiYou"},   {mbtKouYu, "KouYu"},
        {mbtFanYi, "FanYi"},   {mbtChengJi, "ChengJi"}, {mbtZhiZuo, "ZhiZuo"},
    };
    // The steps run one after another on the same button, so each starts from the state the last
    // one left. Releasing while hovered goes back to the hover picture, a press after leaving
    // shows the down picture without hover, and a right press leaves a button that is held down as
    // it is.
    const std::pair<TStep, const char*> sequence[] = {
        {TStep::Move, "MainButtonMoveLeftBG_"}, {TStep::LeftDown, "MainButtonDownLeftBG_"},
        {TStep::LeftUp, "MainButtonMoveLeftBG_"}, {TStep::Leave, "MainButtonLeftBG_"},
        {TStep::LeftDown, "MainButtonDownLeftBG_"}, {TStep::RightDown, "MainButtonDownLeftBG_"},
    };
    for (const auto& [type, kind] : types) {
        SCOPED_TRACE(kind);
        RegisterType(QString::fromLatin1(kind));
        TPiboMainButton button(&Window);
        button.move(5, 5);
        button.show();
        // Holds before a type is set, so this size does not come from a picture, unlike that of
        // the speed button.
        EXPECT_EQ(button.size(), QSize(96, 36));
        button.SetMainButtonType(type);
        EXPECT_EQ(PictureAt(&button), QStringLiteral("MainButtonLeftBG_") + QString::fromLatin1(kind));
        for (const auto& [step, prefix] : sequence) {
            RunMouseStep(button.PaintBox(), step);
            EXPECT_EQ(PictureAt(&button), QString::fromLatin1(prefix) + QString::fromLatin1(kind));
        }
    }
}

TEST_F(MainButtonTest, SettingTheSameTypeLoadsThePicturesAgain)
{
    RegisterType(QStringLiteral("DanJu"));
    TPiboMainButton button(&Window);
    button.show();
    button.SetMainButtonType(mbtDanJu);
    const QRgb newNormal = Pictures.Add(QStringLiteral("MainButtonLeftBG_DanJu"), {96, 36});
    button.SetMainButtonType(mbtDanJu);
    // The raw colour is compared because both pictures have the same name in NameOf.
    EXPECT_EQ(Window.Grab().pixel(button.pos() + QPoint(2, 2)), newNormal);
}

TEST_F(MainButtonTest, MissingPictureRaisesFromTheSetter)
{
    RegisterType(QStringLiteral("FanYi"));
    // An idle button would not draw the down picture, so the error shows that the setter loads the
    // pictures of all states at once.
    Pictures.AddMissing(QStringLiteral("MainButtonDownLeftBG_FanYi"));
    TPiboMainButton button(&Window);
    EXPECT_THROW(button.SetMainButtonType(mbtFanYi), EResNotFound);
}

TEST_F(MainButtonTest, ClickOnTheFaceFiresOnClick)
{
    RegisterType(QStringLiteral("LiuLan"));
    TPiboMainButton button(&Window);
    button.show();
    button.SetMainButtonType(mbtLiuLan);
    int clicks = 0;
    button.OnClick = [&clicks] { ++clicks; };
    // The paint box receives the mouse and the button passes the click on through its own OnClick.
    Click(button.PaintBox());
    EXPECT_EQ(clicks, 1);
}

// ---------------------------------------------------------------------------
// TPiboPageButton
// ---------------------------------------------------------------------------

TEST(PageButtonCaption, OneDoubleByteCharacterPerLine)
{
    const QString xue = QStringLiteral("学"), ying = QStringLiteral("英"), yu = QStringLiteral("语");
    struct TCase {
        QString Caption;
        QStringList Lines;
    };
    // The caption is cut into pairs of bytes in a double-byte encoding, where a Chinese character
    // takes two and a Latin letter one. "abc" gives the line "ab" and loses the c; a single "a"
    // has no full pair and gives no line.
    const TCase cases[] = {
        {xue + ying + yu, {xue, ying, yu}},
        {xue + ying + QStringLiteral("a"), {xue, ying}},  // the odd last byte is lost
        {QStringLiteral("abc"), {QStringLiteral("ab")}},
        {QStringLiteral("a"), {}},
        {QString(), {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PageButtonCaptionLines(c.Caption), c.Lines) << c.Caption.toStdString();
}

class PageButtonTest : public ::testing::Test {
protected:
    // Runs before the test body, so a page button can be built straight away; its constructor
    // raises when a strip is missing.
    PageButtonTest()
    {
        for (const char* state : {"Up", "Down"}) {
            const QString prefix = QStringLiteral("PageButton") + QString::fromLatin1(state);
            Pictures.Add(prefix + QStringLiteral("TopBG"), {26, 5});
            Pictures.Add(prefix + QStringLiteral("BottomBG"), {26, 5});
            // The centre strip is just 2 pixels high and is stretched between the others: a button
            // 88 high leaves 88 - 5 - 5 = 78 rows for it.
            Pictures.Add(prefix + QStringLiteral("CenterBG"), {26, 2});
        }
        for (const char* icon : {"PageButtonKeJian", "PageButtonMedia", "PageButtonRecent"})
            AddIcon(QString::fromLatin1(icon));
    }

    // A 20 x 20 icon in a colour of its own whose left column has the
    // automatic transparent colour of the bottom-left pixel.
    QRgb AddIcon(const QString& name)
    {
        const QRgb colour = Pictures.NextColour();
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(colour);
        // The column includes the bottom-left pixel, whose colour marks what is transparent, so
        // the whole column disappears. With no red in it, the colour cannot come from NextColour.
        for (int y = 0; y < 20; ++y)
            image.setPixel(0, y, qRgb(0, 0, 200));
        Pictures.Add(name, image, colour);
        return colour;
    }

    TPiboPageButton* NewButton()
    {
        auto* button = new TPiboPageButton(&Window);
        button->move(10, 10);
        button->show();
        return button;
    }

    QString PictureAt(TPiboPageButton* button, QPoint point)
    {
        return Pictures.NameOf(Window.Grab().pixel(button->pos() + point));
    }

    // The runs of lines of the caption area that hold caption-coloured pixels.
    int CaptionLineCount(TPiboPageButton* button, QColor colour)
    {
        // Scans the rows below the icon and above the 5-pixel bottom strip and counts each change
        // from a row without caption pixels to one with them. Hits in rows 30 to 40 and 45 to 55
        // count as 2. The count equals the number of characters only if empty rows separate them
        // and none runs through a character.
        const QImage shot = Window.Grab().copy(button->geometry());
        int runs = 0;
        bool inRun = false;
        for (int y = 26; y < shot.height() - 5; ++y) {
            bool hit = false;
            for (int x = 4; x < 24; ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                // A tolerance of less than 40 per channel also accepts pixels softened by
                // antialiasing.
                hit = hit || (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
                              std::abs(pixel.blue() - colour.blue()) < 40);
            }
            if (hit && !inRun)
                ++runs;
            inRun = hit;
        }
        return runs;
    }

    TTestPictures Pictures;
    TTestWindow Window;
};

TEST_F(PageButtonTest, DrawsTheStripsOfItsStateAndTheIconOfItsType)
{
    std::unique_ptr<TPiboPageButton> button(NewButton());
    EXPECT_EQ(button->size(), QSize(26, 88));
    // Column 24 lies to the right of the 20-pixel icon that begins at x 3, so these samples see
    // the strips alone. Rows 1, 50 and 86 fall into the top strip, the centre and the bottom
    // strip, which covers rows 83 to 87.
    EXPECT_EQ(PictureAt(button.get(), {24, 1}), QStringLiteral("PageButtonUpTopBG"));
    EXPECT_EQ(PictureAt(button.get(), {24, 50}), QStringLiteral("PageButtonUpCenterBG"));
    EXPECT_EQ(PictureAt(button.get(), {24, 86}), QStringLiteral("PageButtonUpBottomBG"));
    EXPECT_EQ(PictureAt(button.get(), {12, 12}), QStringLiteral("PageButtonKeJian"));
    // The icon's transparent left column shows the strips behind it.
    EXPECT_EQ(PictureAt(button.get(), {3, 12}), QStringLiteral("PageButtonUpCenterBG"));

    button->SetSelected(true);
    button->SetPageButtonType(pbtRecent);
    EXPECT_EQ(PictureAt(button.get(), {24, 1}), QStringLiteral("PageButtonDownTopBG"));
    EXPECT_EQ(PictureAt(button.get(), {24, 50}), QStringLiteral("PageButtonDownCenterBG"));
    EXPECT_EQ(PictureAt(button.get(), {24, 86}), QStringLiteral("PageButtonDownBottomBG"));
    EXPECT_EQ(PictureAt(button.get(), {12, 12}), QStringLiteral("PageButtonRecent"));

    // A taller button stretches the centre strip; the bottom strip stays at the bottom.
    button->SetHeight(120);
    // At a height of 120 the bottom strip covers rows 115 to 119, so row 110 still belongs to the
    // centre and row 118 to the bottom.
    EXPECT_EQ(PictureAt(button.get(), {24, 110}), QStringLiteral("PageButtonDownCenterBG"));
    EXPECT_EQ(PictureAt(button.get(), {24, 118}), QStringLiteral("PageButtonDownBottomBG"));
}

TEST_F(PageButtonTest, IconIsReadAtEveryPaint)
{
    std::unique_ptr<TPiboPageButton> button(NewButton());
    button->SetPageButtonType(pbtMedia);
    EXPECT_EQ(PictureAt(button.get(), {12, 12}), QStringLiteral("PageButtonMedia"));
    // Replaces the icon without calling a setter; the next grab paints again and has to pick up
    // the new one. An icon kept inside the button would fail here.
    const QRgb newIcon = AddIcon(QStringLiteral("PageButtonMedia"));
    EXPECT_EQ(Window.Grab().pixel(button->pos() + QPoint(12, 12)), newIcon);
}

TEST_F(PageButtonTest, MissingIconLeavesTheButtonWithoutIcon)
{
    std::unique_ptr<TPiboPageButton> button(NewButton());
    // Unlike the strips, a missing icon raises no error: neither the setter nor the paint may
    // fail, and the centre strip shows where the icon would be.
    Pictures.AddMissing(QStringLiteral("PageButtonMedia"));
    button->SetPageButtonType(pbtMedia);
    EXPECT_EQ(PictureAt(button.get(), {12, 12}), QStringLiteral("PageButtonUpCenterBG"));
}

TEST_F(PageButtonTest, MissingStripRaisesFromTheConstructor)
{
    // A new button is not selected and would not draw this strip, yet the constructor needs the
    // strips of both states.
    Pictures.AddMissing(QStringLiteral("PageButtonDownCenterBG"));
    EXPECT_THROW(TPiboPageButton button(&Window), EResNotFound);
}

TEST_F(PageButtonTest, CaptionIsWrittenOneCharacterPerLineInTheStateColour)
{
    struct TCase {
        bool Selected;
        QColor Colour;
    };
    const TCase cases[] = {{false, QColor(255, 255, 255)}, {true, ToQColor(0xC8820D)}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Selected);
        std::unique_ptr<TPiboPageButton> button(NewButton());
        button->SetSelected(c.Selected);
        // Makes sure that strips and icon hold nothing close to the caption colour before the
        // caption is set, so the 3 runs counted afterwards come from the text. For white this is
        // certain, as generated greens end at 209, which is 46 away from 255.
        EXPECT_EQ(CaptionLineCount(button.get(), c.Colour), 0);
        button->SetCaption(QStringLiteral("课件库"));
        EXPECT_EQ(CaptionLineCount(button.get(), c.Colour), 3);
    }
}

TEST_F(PageButtonTest, ClickFiresOnClick)
{
    std::unique_ptr<TPiboPageButton> button(NewButton());
    int clicks = 0;
    button->OnClick = [&clicks] { ++clicks; };
    Click(button->PaintBox());
    EXPECT_EQ(clicks, 1);
}

// ---------------------------------------------------------------------------
// TPiboCheckBox
// ---------------------------------------------------------------------------

class CheckBoxTest : public ::testing::Test {
protected:
    CheckBoxTest()
    {
        Pictures.Add(QStringLiteral("CheckBoxCheckedBG"), {13, 13});
        Pictures.Add(QStringLiteral("CheckBoxNotCheckedBG"), {13, 13});
    }

    // The box starts unchecked, and the pending show events are handled before a test looks at it.
    TPiboCheckBox* NewCheckBox()
    {
        auto* box = new TPiboCheckBox(&Window);
        box->move(20, 20);
        box->show();
        ProcessEvents();
        return box;
    }

    QString PictureOf(TPiboCheckBox* box)
    {
        // The middle of the 13 x 13 picture.
        return Pictures.NameOf(Window.Grab().pixel(box->pos() + QPoint(6, 6)));
    }

    TTestPictures Pictures;
    TTestWindow Window;
};

TEST_F(CheckBoxTest, ClickFlipsCheckedBeforeOnClickRuns)
{
    std::unique_ptr<TPiboCheckBox> box(NewCheckBox());
    EXPECT_EQ(box->size(), QSize(13, 13));
    EXPECT_EQ(PictureOf(box.get()), QStringLiteral("CheckBoxNotCheckedBG"));
    bool checkedInHandler = false;
    QString pictureInHandler;
    // Reads the state and grabs the window from inside the handler, which shows that both the
    // value and the picture have changed by the time the owner is told.
    box->OnClick = [&] {
        checkedInHandler = box->Checked();
        pictureInHandler = PictureOf(box.get());
    };
    Click(box->PaintBox());
    EXPECT_TRUE(checkedInHandler);
    EXPECT_EQ(pictureInHandler, QStringLiteral("CheckBoxCheckedBG"));

    Click(box->PaintBox());
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(PictureOf(box.get()), QStringLiteral("CheckBoxNotCheckedBG"));
}

TEST_F(CheckBoxTest, SetCheckedDrawsOnlyAChangedValueAndAtOnce)
{
    std::unique_ptr<TPiboCheckBox> box(NewCheckBox());
    TPaintCounter paints(box->PaintBox());
    ProcessEvents();  // the first paint after showing
    // Drops the paints caused by showing the box, so that only those caused by SetChecked are
    // counted.
    paints.Count = 0;

    // The box is already unchecked, so this must not cause a paint even after the events are
    // processed.
    box->SetChecked(false);
    ProcessEvents();
    EXPECT_EQ(paints.Count, 0);

    box->SetChecked(true);
    // Asks for at least one paint, not exactly one; what counts is that SetChecked paints before
    // it returns instead of leaving it to the event loop.
    EXPECT_GE(paints.Count, 1);  // before any event processing
    EXPECT_TRUE(box->Checked());
}

TEST_F(CheckBoxTest, ABoxThatCannotBeUsedIsDrawnGreyed)
{
    std::unique_ptr<TPiboCheckBox> box(NewCheckBox());
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        box->SetChecked(checked);
        // The previous turn left the box disabled, and the reference grab needs it usable.
        box->setEnabled(true);
        ProcessEvents();
        const QRect area = box->geometry();
        const QImage usable = Window.Grab().copy(area);
        EXPECT_FALSE(AllGrey(usable));
        box->setEnabled(false);
        ProcessEvents();
        EXPECT_TRUE(AllGrey(Window.Grab().copy(area)));
    }
}

TEST_F(CheckBoxTest, MissingPictureRaisesFromTheConstructor)
{
    // A new box is unchecked and would not draw this picture, so the error shows that the
    // constructor loads both.
    Pictures.AddMissing(QStringLiteral("CheckBoxCheckedBG"));
    EXPECT_THROW(TPiboCheckBox box(&Window), EResNotFound);
}

}  // namespace
