#pragma once
// The main window: the lattice picture and the three buttons. Its click
// handlers are the only way into the simulation.

#include <QWidget>

#include <memory>

class LatticeView;
class QPushButton;
namespace Ui {
class TForm1;   // the form file's widgets, made by uic: known only to Unit1.cpp
}

class TForm1 : public QWidget {
    Q_OBJECT
    // First: the widgets below are made with it.
    std::unique_ptr<Ui::TForm1> form_;

public:
    static constexpr int ClientWidth = 892;
    static constexpr int ClientHeight = 684;
    static constexpr int Left = 10;
    static constexpr int Top = 10;
    static constexpr int FontPixelHeight = 11;

    // The caption shows the simulation's temperature (CurrentTemperature())
    // as it is when the form is made: WindowCaption.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The form file's widgets, owned by the window.
    LatticeView* const View;
    QPushButton* const Start;
    QPushButton* const StopContinue;
    QPushButton* const Exit;

public slots:
    // Runs a simulation; returns when it has ended (or after the start pause
    // when pressed during a run, which then carries on as the fresh run).
    // Once the window has been closed it begins no run.
    void StartClick();
    // Pauses or resumes the run: Running = 1 - Running.
    void StopContinueClick();
    // Ends the run at its next pass; the window stays open.
    void ExitClick();
};

// "Ising model on square lattice ,  z=4, J=1,   T=2.4 " with the
// temperature in its shortest exact form (ShortestDecimal): at 2.4 the form
// file's caption.
QString WindowCaption(double temperature);

// The one main window; the lattice view draws on it.
extern TForm1* Form1;

// The window operations on Form1.
//
// The pump presents the picture's changes, dispatches the input that pauses
// held back (in the order it came) and then handles every pending event,
// clicks included. Once the window has been closed it handles nothing more
// and ends the run (StopRequested = 1).
//
// The pause flushes the picture to the screen and waits the given time,
// keeping the window alive meanwhile: repaints, the window manager's ping
// and a close request are handled at least every 50 ms, while clicks and
// keys are held back for the next pump (HeldInput). A close ends the pause
// at once.
void PumpForm1();
void PauseForm1(int32_t milliseconds);

// Hands the simulation its three window operations (pump, pause, painter),
// which work on Form1. Call once Form1 exists, before any click can arrive.
void ConnectSimulationToForm1();
