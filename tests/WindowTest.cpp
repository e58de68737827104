// The main window and the lattice view on Qt's offscreen platform, with one
// QApplication for the whole test process.
#include "LatticeView.h"
#include "Unit1.h"

#include "RandomStream.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <QApplication>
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
    // has ended. onPump, if given, runs at every pump of that run with the
    // number of the pump, from a zero-interval timer.
    static void Press(QPushButton* button, const std::function<void(int)>& onPump = {})
    {
        QTimer timer;
        int pumps = 0;
        if (onPump) {
            QObject::connect(&timer, &QTimer::timeout, [&] { onPump(++pumps); });
            timer.start(0);
        }
        QTest::mouseClick(button, Qt::LeftButton);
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
