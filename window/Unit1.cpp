#include "Unit1.h"
#include "ui_Unit1.h"

#include "HeldInput.h"
#include "ReturnPressesButton.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "WindowCaption.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

TForm1* Form1;

namespace {
// A pause handles the window's events at least this often.
constexpr qint64 PauseSliceMilliseconds = 50;

// What assistive technology (a screen reader) says of the window's parts;
// the buttons' names are their captions.
const char* const ViewName = "Lattice picture";
const char* const ViewDescription =
    "The spins of the lattice with both indices below 170, black squares for spin 0 and white for spin 1";
const char* const StartDescription = "Begins a fresh run from a random configuration";
const char* const StopContinueRunningDescription = "Pauses the run";
const char* const StopContinuePausedDescription = "The run is paused; resumes it";
const char* const ExitDescription = "Stops the run; the window stays open with the last picture";

// Runs under way: StartClick calls inside StartClick's run (a Start pressed
// during a run) count too, until they return.
int RunsUnderWay = 0;

// Input held back by the pauses: one filter on the application, made when
// first needed.
HeldInput& Held()
{
    static QPointer<HeldInput> held;
    if (!held) {
        held = new HeldInput(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(held);
    }
    return *held;
}

// Closing hides the window; from then on the program is ending.
bool Form1Closed()
{
    return !Form1->isVisible();
}

// StopContinue's description tells whether the run is paused; set only when
// that changes, so that a screen reader hears of each change once (and a
// pass costs one comparison).
bool DescribedPaused = false;

void DescribeStopContinue()
{
    const bool paused = RunsUnderWay > 0 && Running == 0;
    if (paused == DescribedPaused)
        return;
    DescribedPaused = paused;
    Form1->StopContinue->setAccessibleDescription(
        QString::fromUtf8(paused ? StopContinuePausedDescription : StopContinueRunningDescription));
}

// The form's widgets on window, made after the window's own look is set.
std::unique_ptr<Ui::TForm1> MakeForm(QWidget& window, int fontPixelHeight)
{
    // The client area's background is the button-face colour; set before the
    // children exist, so that they (the lattice view's undrawn cells among
    // them) inherit it.
    QPalette background = window.palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    window.setPalette(background);
    window.setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));   // substituted where the system lacks it
    font.setPixelSize(fontPixelHeight);
    window.setFont(font);
    auto form = std::make_unique<Ui::TForm1>();
    form->setupUi(&window);
    return form;
}
}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), form_(MakeForm(*this, FontPixelHeight)), View(form_->View), Start(form_->Start),
      StopContinue(form_->StopContinue), Exit(form_->Exit)
{
    setWindowTitle(WindowCaption(CurrentTemperature()));
    move(Left, Top);   // the form file gives the top-level form its size only
    // The layout is fixed: a smaller window would cut the buttons off, a
    // larger one show only background. Equal minimum and maximum sizes tell
    // the window manager so, and it offers neither resizing nor maximising.
    setFixedSize(ClientWidth, ClientHeight);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowIconText(windowTitle());   // the name shown for the minimised window

    auto* returnKeys = new ReturnPressesButton(this);
    for (QPushButton* button : {Start, StopContinue, Exit})
        returnKeys->Watch(button);

    View->setAccessibleName(QString::fromUtf8(ViewName));
    View->setAccessibleDescription(QString::fromUtf8(ViewDescription));
    Start->setAccessibleDescription(QString::fromUtf8(StartDescription));
    StopContinue->setAccessibleDescription(QString::fromUtf8(StopContinueRunningDescription));
    Exit->setAccessibleDescription(QString::fromUtf8(ExitDescription));
}

TForm1::~TForm1() = default;

QString WindowCaption(double temperature)
{
    return QString::fromStdString(WindowCaptionText(temperature));
}

void TForm1::StartClick()
{
    if (Form1Closed())
        return;   // queued before the close: the program is ending, no run begins
    ++RunsUnderWay;
    {
        const auto ended = qScopeGuard([] { --RunsUnderWay; });   // also if a handler throws
        StartSimulation();
    }
    DescribeStopContinue();
    // Input held by the run's last pause (or, inside a run, by this Start's
    // pause) comes before anything still queued.
    Held().Deliver();
    // The run is over (or handed to the running loop): show its last picture.
    View->PresentChangesNow();
}

void TForm1::StopContinueClick()
{
    Running = 1 - Running;
    DescribeStopContinue();
}

void TForm1::ExitClick()
{
    StopRequested = 1;
}

void PumpForm1()
{
    Form1->View->PresentChanges();
    DescribeStopContinue();   // a Start's run has begun
    if (!Form1Closed()) {
        Held().Deliver();   // held by a pause: older than anything still queued
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // A closed window ends the run, so that the program can end with it.
    if (Form1Closed()) {
        Held().Discard();
        StopRequested = 1;
    }
}

void PauseForm1(int32_t milliseconds)
{
    Form1->View->FlushChanges();
    const QDeadlineTimer end(milliseconds, Qt::PreciseTimer);
    Held().SetHolding(true);
    const auto holdingOff = qScopeGuard([] { Held().SetHolding(false); });
    while (!Form1Closed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 left = end.remainingTime();
        if (left <= 0 || Form1Closed())
            break;
        QThread::msleep(static_cast<unsigned long>(std::min(left, PauseSliceMilliseconds)));
    }
}

void ConnectSimulationToForm1()
{
    SetWindowOperations({PumpForm1, PauseForm1, PaintCell});
}
