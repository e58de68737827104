#include "PageRows.h"

#include "PageControl.h"
#include "PagePicture.h"
#include "PageRowStream.h"
#include "RunControl.h"
#include "RunSettings.h"
#include "SpinLattice.h"
#include "StartDriver.h"

#include <emscripten.h>

#include <string>

namespace {
constexpr long RowsStart = 1;   // the rows are those of the first Start
constexpr const char* RowsName = "rows";   // the address's ?rows=N

// The counts when the current pass began: a row's accepted and painted are
// those of its own pass (for pass 0, the start configuration).
uint64_t AcceptedAtPassStart;
uint64_t PaintedAtPassStart;

void BeginPass()
{
    AcceptedAtPassStart = AcceptedFlipCount;
    PaintedAtPassStart = PagePaintCount();
}

bool TakePass(long sweepsDone)
{
    AddRow(RowsStart, sweepsDone, AcceptedFlipCount - AcceptedAtPassStart, PagePaintCount() - PaintedAtPassStart);
    BeginPass();
    return true;
}

void RowsPump()
{
    StartDriverPump();
    YieldWhenDue();
}
}  // namespace

EM_JS(void, ShowScriptRows, (), { Module.showRows(); });
EM_JS(void, ShowRowsMessage, (const char* text), { Module.showMessage(UTF8ToString(text)); });

void MakePageRows(const PageSettingTexts& texts)
{
    long sweeps = 0;
    std::string message;
    if (texts.empty() || texts.front().first != RowsName ||
        !ReadWholeNumber(RowsName, texts.front().second, 0, MaxPageRowSweeps, sweeps, message)) {
        ShowRowsMessage(("The number of sweeps for the rows must be a whole number from 0 to " +
                         std::to_string(MaxPageRowSweeps) + ", like 1000.")
                            .c_str());
        return;
    }
    if (!UsePageSettingsForStart(PageSettingTexts(texts.begin() + 1, texts.end()), message)) {
        ShowRowsMessage(message.c_str());
        return;
    }
    // No start pause: the rows are wanted, not the picture.
    SetWindowOperations({RowsPump, nullptr, PaintPageCell});
    BeginRowStream();
    BeginPass();
    DriveStart(sweeps, TakePass);
    FlushRowStream();
    PresentPagePicture();
    ShowScriptRows();
    SetWindowOperations(PageOperations());
}
