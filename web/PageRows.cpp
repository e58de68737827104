#include "PageRows.h"

#include "PageControl.h"
#include "PagePicture.h"
#include "PageSettings.h"
#include "RowText.h"
#include "RunControl.h"
#include "RunSettings.h"
#include "SpinLattice.h"
#include "StartDriver.h"

#include <emscripten.h>

#include <string>

namespace {
constexpr long RowsStart = 1;   // the rows are those of the first Start
constexpr const char* RowsOption = "rows";   // the address's ?rows=N

std::string Rows;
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
    char row[RowTextSize];
    const size_t size =
        FormatRow(row, RowsStart, sweepsDone, AcceptedFlipCount - AcceptedAtPassStart, PagePaintCount() - PaintedAtPassStart);
    Rows.append(row, size);
    BeginPass();
    return true;
}

void RowsPump()
{
    StartDriverPump();
    YieldWhenDue();
}

}  // namespace

EM_JS(void, ShowRows, (const char* text), { Module.showRows(UTF8ToString(text)); });
EM_JS(void, ShowRowsMessage, (const char* text), { Module.showMessage(UTF8ToString(text)); });

extern "C" EMSCRIPTEN_KEEPALIVE void PageRows(const char* sweepsText, const char* temperature, const char* seed,
                                              const char* start)
{
    long sweeps = 0;
    std::string error;
    if (!ReadWholeNumber(RowsOption, sweepsText, 0, PassesPerRun, sweeps, error) ||
        !ApplyPageSettings({temperature, seed, start}, error)) {
        ShowRowsMessage(error.c_str());
        return;
    }
    // No start pause: the rows are wanted, not the picture.
    SetWindowOperations({RowsPump, nullptr, PaintPageCell});
    Rows = std::string(RowHeader) + "\n";
    BeginPass();
    DriveStart(sweeps, TakePass);
    PresentPagePicture();
    ShowRows(Rows.c_str());
    SetWindowOperations(PageOperations());
}
