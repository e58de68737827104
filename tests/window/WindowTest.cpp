// The main window and the lattice view on Qt's offscreen platform, with one
// QApplication for the whole test process.
#include "LatticeView.h"
#include "Unit1.h"

#include "RandomStream.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
const QRgb Black = qRgb(0, 0, 0);
const QRgb White = qRgb(255, 255, 255);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSimulationState();
        ConnectSimulationToForm1();
        Form1->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { ResetSimulationState(); }

    // The window as the screen shows it (not rendered afresh).
    static QImage OnScreen()
    {
        return Form1->screen()->grabWindow(Form1->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    static QRgb Background() { return Form1->palette().color(QPalette::Window).rgb(); }

    // Presses a button with the mouse; for Start this returns when the run
    // has ended. onPump, if given, runs inside every pump of that run (from
    // the pump's event handling, as a queued click would) with the number of
    // the pump.
    static void Press(QPushButton* button, const std::function<void(int)>& onPump = {})
    {
        OnPump = onPump;
        Pumps = 0;
        SetWindowOperations({PumpWithHook, PauseForm1, PaintCell});
        QTest::mouseClick(button, Qt::LeftButton);
        OnPump = nullptr;
        ConnectSimulationToForm1();
    }

    // The real pump, with the hook posted just before it so that the pump's
    // event handling runs it.
    static void PumpWithHook()
    {
        const int pump = ++Pumps;
        QMetaObject::invokeMethod(
            qApp, [pump] { if (OnPump) OnPump(pump); }, Qt::QueuedConnection);
        PumpForm1();
    }
    static inline std::function<void(int)> OnPump;
    static inline int Pumps = 0;

    // Input as the window system delivers it: to the window, queued behind
    // whatever came before (unlike a click sent to a widget directly).
    static void WindowClick(QPushButton* button)
    {
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->geometry().center());
    }
    static void WindowKey(Qt::Key key) { QTest::keyClick(Form1->windowHandle(), key); }

    // Runs f once, after the given time, from the event handling of whatever
    // is running then (a pause, a pump or the test's own loop).
    static void After(int milliseconds, const std::function<void()>& f)
    {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, qApp, f);
    }

    // Every visible cell of the rendered window shows its spin, and the rest
    // of the client area the background.
    static void ExpectWindowShowsLattice(const QImage& shot)
    {
        for (int i = 0; i < VisibleSide; ++i)
            for (int j = 0; j < VisibleSide; ++j) {
                const QRgb expected = Lattice[i][j] ? White : Black;
                for (const auto& corner : {QPoint(0, 0), QPoint(3, 0), QPoint(0, 3), QPoint(3, 3)})
                    ASSERT_EQ(shot.pixel(4 * i + corner.x(), 4 * j + corner.y()), expected)
                        << "cell " << i << "," << j;
            }
        for (const auto& point : {QPoint(680, 0), QPoint(700, 300), QPoint(891, 683), QPoint(0, 680), QPoint(679, 683)})
            EXPECT_EQ(shot.pixel(point), Background()) << point.x() << "," << point.y();
    }
};

TEST_F(WindowTest, FormHasCaptionSizeAndPosition)
{
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Ising model on square lattice ,  z=4, J=1,   T=2.4 "));
    EXPECT_EQ(Form1->size(), QSize(892, 684));
    EXPECT_EQ(Form1->pos(), QPoint(10, 10));
    EXPECT_EQ(Form1->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(Form1->font().pixelSize(), 11);
    EXPECT_EQ(Background(), Form1->palette().color(QPalette::Button).rgb());
    EXPECT_EQ(Form1->View->geometry(), QRect(0, 0, 680, 680));
    // Fixed: the window manager may neither resize nor maximise it.
    EXPECT_EQ(Form1->minimumSize(), QSize(892, 684));
    EXPECT_EQ(Form1->maximumSize(), QSize(892, 684));
    EXPECT_FALSE(Form1->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(WindowTest, CaptionShowsTheTemperatureInUseInItsShortestExactForm)
{
    const struct {
        double temperature;
        const char* shown;
    } cases[] = {
        {2.4, "2.4"},   // the form file's own caption
        {1.8, "1.8"},
        {3.0, "3"},
        {2.269185314213022, "2.269185314213022"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        SetTemperature(c.temperature);
        const TForm1 form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Ising model on square lattice ,  z=4, J=1,   T=%1 ")
                                          .arg(QLatin1String(c.shown)));
    }
}

TEST_F(WindowTest, ButtonsHaveNamesCaptionsGeometryAndTabOrder)
{
    const struct { QPushButton* button; const char* name; QRect geometry; } buttons[] = {
        {Form1->Start, "Start", {778, 32, 75, 25}},
        {Form1->StopContinue, "StopContinue", {778, 88, 75, 25}},
        {Form1->Exit, "Exit", {778, 144, 75, 25}},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->objectName(), QString::fromLatin1(b.name));
        EXPECT_EQ(b.button->text(), QString::fromLatin1(b.name));
        EXPECT_EQ(b.button->geometry(), b.geometry) << b.name;
        EXPECT_EQ(b.button->parentWidget(), Form1) << b.name;
    }
    // Tab order: the focus chain takes the buttons in this order.
    std::vector<QWidget*> chain;
    QWidget* w = Form1->Start;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != Form1->Start);
    EXPECT_EQ(chain, (std::vector<QWidget*>{Form1->Start, Form1->StopContinue, Form1->Exit}));
}

TEST_F(WindowTest, StopContinueAndExitClicksSetTheFlags)
{
    Press(Form1->StopContinue);
    EXPECT_EQ(Running, 1);
    Press(Form1->StopContinue);
    EXPECT_EQ(Running, 0);
    Press(Form1->Exit);
    EXPECT_EQ(StopRequested, 1);
    EXPECT_TRUE(Form1->isVisible());   // Exit does not close the window
}

// Return and Enter press the focused button as Space does; with another
// modifier they are some other command.
TEST_F(WindowTest, ReturnAndEnterPressTheFocusedButton)
{
    const struct { Qt::Key key; Qt::KeyboardModifiers modifiers; bool presses; } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_Return, Qt::ControlModifier, false},
        {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        ResetSimulationState();
        ConnectSimulationToForm1();
        Form1->activateWindow();
        Form1->StopContinue->setFocus();
        QTest::keyClick(Form1->windowHandle(), k.key, k.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(Running, k.presses ? 1 : 0) << "StopContinue";
        Form1->Exit->setFocus();
        QTest::keyClick(Form1->windowHandle(), k.key, k.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(StopRequested, k.presses ? 1 : 0) << "Exit";
    }
}

TEST_F(WindowTest, PaintCellFillsExactlyTheCellsSquare)
{
    CellColour[0] = 0x000000;
    CellColour[1] = 0x3366CC;   // 0x00BBGGRR: red 0xCC, green 0x66, blue 0x33
    PaintCell(0, 0, 1);
    PaintCell(169, 169, 0);
    PaintCell(5, 7, 1);
    PaintCell(5, 7, 0);   // painted twice: the last colour stands
    Form1->View->FlushChanges();
    const QImage shot = Form1->grab().toImage();
    const QRgb colour = qRgb(0xCC, 0x66, 0x33);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(shot.pixel(x, y), colour) << x << "," << y;
            EXPECT_EQ(shot.pixel(676 + x, 676 + y), Black) << x << "," << y;
            EXPECT_EQ(shot.pixel(20 + x, 28 + y), Black) << x << "," << y;
        }
    EXPECT_NE(shot.pixel(4, 0), colour);
    EXPECT_NE(shot.pixel(0, 4), colour);
    EXPECT_EQ(shot.pixel(675, 675), Form1->View->Picture().pixel(168, 168));
    EXPECT_EQ(shot.pixel(680, 679), Background());
}

// At a device pixel ratio of 2 every cell is an 8 x 8 block of one colour.
TEST_F(WindowTest, CellsStayCrispAtDevicePixelRatioTwo)
{
    CellColour[0] = 0x000000;
    CellColour[1] = 0xFFFFFF;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            PaintCell(i, j, static_cast<Spin>((i + j) % 2));
    QImage image(2 * 680, 2 * 680, QImage::Format_RGB32);
    image.setDevicePixelRatio(2.0);
    Form1->View->render(&image);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const QRgb expected = (i + j) % 2 ? White : Black;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(image.pixel(8 * i + x, 8 * j + y), expected) << "cell " << i << "," << j;
        }
}

// Start through the real window operations: the picture follows the lattice
// to the last flip, and survives being hidden and shown again.
TEST_F(WindowTest, RunShowsTheLatticeAndKeepsItWhenExposedAgain)
{
    Press(Form1->Start, [](int pump) {
        if (pump == 4)
            QTest::mouseClick(Form1->Exit, Qt::LeftButton);
    });
    EXPECT_EQ(StopRequested, 1);
    EXPECT_EQ(RandomCounter, 62500u + 3u * 187500u);   // three sweeps before Exit
    // What reached the screen, once the events after the run are handled.
    QCoreApplication::processEvents();
    ExpectWindowShowsLattice(OnScreen());
    ExpectWindowShowsLattice(Form1->grab().toImage());

    Form1->hide();
    QCoreApplication::processEvents();
    Form1->show();
    QCoreApplication::processEvents();
    ExpectWindowShowsLattice(Form1->grab().toImage());
}

TEST_F(WindowTest, ClosingTheWindowEndsTheRun)
{
    Press(Form1->Start, [](int pump) {
        if (pump == 3)
            Form1->close();
    });
    EXPECT_EQ(StopRequested, 1);
    EXPECT_EQ(RandomCounter, 62500u + 2u * 187500u);
    EXPECT_FALSE(Form1->isVisible());
}

TEST_F(WindowTest, StartDuringRunBeginsFreshRunInTheSameLoop)
{
    Press(Form1->Start, [](int pump) {
        if (pump == 2)
            QTest::mouseClick(Form1->Start, Qt::LeftButton);
        if (pump == 4)
            QTest::mouseClick(Form1->Exit, Qt::LeftButton);
    });
    // Two start configurations; one sweep before the second Start, two after.
    EXPECT_EQ(RandomCounter, 2u * 62500u + 3u * 187500u);
    ExpectWindowShowsLattice(Form1->grab().toImage());
}
// The start pause dispatches no input: a click and a key made during it
// change nothing until the first pump of the run, which dispatches them in
// the order they were made.
TEST_F(WindowTest, InputDuringThePauseWaitsForTheFirstPump)
{
    bool ranInPause = false;
    int32_t runningAfterClick = -1;
    QWidget* focusAfterKeys = nullptr;
    QWidget* focusBefore = nullptr;
    After(300, [&] {
        ranInPause = PassCounter == 0;   // no pass yet: still in the start pause
        focusBefore = QApplication::focusWidget();
        WindowClick(Form1->StopContinue);   // held: the run would start paused
        runningAfterClick = Running;
        WindowKey(Qt::Key_Tab);             // held: focus stays
        focusAfterKeys = QApplication::focusWidget();
    });
    Press(Form1->Start, [](int pump) {
        if (pump == 3)
            QTest::mouseClick(Form1->Exit, Qt::LeftButton);
    });
    ASSERT_TRUE(ranInPause) << "the pause handled no timer";
    EXPECT_EQ(runningAfterClick, 0) << "StopContinue was dispatched during the pause";
    EXPECT_EQ(focusAfterKeys, focusBefore) << "Tab was dispatched during the pause";
    // Dispatched at the first pump: the run was paused from pass 1 on, so no
    // sweep before Exit.
    EXPECT_EQ(RandomCounter, 62500u);
    EXPECT_EQ(Running, 0);
    // The click gave StopContinue the focus, then Tab moved it on to Exit.
    EXPECT_EQ(QApplication::focusWidget(), Form1->Exit);
}

// A Start clicked during the start pause begins its own run, with its own
// start configuration and pause, at the first pump.
TEST_F(WindowTest, StartDuringThePauseBeginsItsOwnRunAtTheFirstPump)
{
    After(300, [] { WindowClick(Form1->Start); });
    QElapsedTimer elapsed;
    elapsed.start();
    Press(Form1->Start, [](int pump) {
        if (pump == 3)
            QTest::mouseClick(Form1->Exit, Qt::LeftButton);
    });
    // Two start configurations, then two sweeps before Exit.
    EXPECT_EQ(RandomCounter, 2u * 62500u + 2u * 187500u);
    EXPECT_GE(elapsed.elapsed(), 2 * StartPauseMilliseconds);
}

// The pause keeps the window painted: the part of the window that was
// uncovered during it shows the picture again before the pause ends.
TEST_F(WindowTest, ThePauseRepaintsWhatWasUncovered)
{
    bool coveredShowsBackground = false;
    bool uncoveredShowsPicture = false;
    After(300, [] { Form1->View->hide(); });
    After(600, [&] {
        const QImage shot = OnScreen();
        coveredShowsBackground = shot.pixel(0, 0) == Background() && shot.pixel(679, 679) == Background();
        Form1->View->show();
    });
    After(1200, [&] {
        ASSERT_EQ(PassCounter, 0) << "the pause is over";
        ExpectWindowShowsLattice(OnScreen());
        uncoveredShowsPicture = !HasFailure();
    });
    Press(Form1->Start, [](int pump) {
        if (pump == 1)
            QTest::mouseClick(Form1->Exit, Qt::LeftButton);
    });
    EXPECT_TRUE(coveredShowsBackground) << "hiding the view did not reach the screen";
    EXPECT_TRUE(uncoveredShowsPicture);
}

// A close request during the start pause ends the pause and the run at
// once; Starts queued before it, and any later Start, begin no run.
TEST_F(WindowTest, CloseDuringThePauseEndsEverythingAtOnce)
{
    QElapsedTimer sinceClose;
    After(300, [&] {
        for (int k = 0; k < 5; ++k)
            WindowClick(Form1->Start);
        // As the window manager asks: a close event to the window.
        QCoreApplication::postEvent(Form1->windowHandle(), new QCloseEvent);
        sinceClose.start();
    });
    Press(Form1->Start);
    const qint64 afterClose = sinceClose.elapsed();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(StopRequested, 1);
    EXPECT_EQ(RandomCounter, 62500u) << "a queued Start began a run after the close";
    EXPECT_LT(afterClose, StartPauseMilliseconds) << "the pause was not cut short";
    Form1->StartClick();   // a later Start
    EXPECT_EQ(RandomCounter, 62500u);
}
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    const int status = RUN_ALL_TESTS();
    Form1 = nullptr;
    return status;
}
