#include "Unit1.h"

#include "RunControl.h"

#include <QCoreApplication>
#include <QFont>
#include <QThread>

TForm1* Form1;

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    // The client area's background is the button-face colour; set before the
    // children exist, so that they (the lattice view's undrawn cells among
    // them) inherit it.
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));   // substituted where the system lacks it
    font.setPixelSize(FontPixelHeight);
    setFont(font);
    setupUi(this);
    move(Left, Top);   // the form file gives the top-level form its size only
}

void TForm1::StartClick()
{
    StartSimulation();
    // The run is over (or handed to the running loop): show its last picture.
    View->PresentChangesNow();
}

void TForm1::StopContinueClick()
{
    Running = 1 - Running;
}

void TForm1::ExitClick()
{
    StopRequested = 1;
}

void PumpForm1()
{
    Form1->View->PresentChanges();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A closed window ends the run, so that the program can end with it.
    if (!Form1->isVisible())
        StopRequested = 1;
}

void PauseForm1(int32_t milliseconds)
{
    Form1->View->FlushChanges();
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void ConnectSimulationToForm1()
{
    SetWindowOperations({PumpForm1, PauseForm1, PaintCell});
}
