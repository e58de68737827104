#include "PageRowStream.h"

#include "RowText.h"

#include <emscripten.h>

#include <cstring>

namespace {
char Piece[RowPieceSize];
size_t PieceUsed;
}  // namespace

EM_JS(void, ClearScriptRows, (), { Module.clearRows(); });
EM_JS(void, AddScriptRows, (const char* text, int size), { Module.addRows(UTF8ToString(text, size)); });

void FlushRowStream()
{
    if (PieceUsed == 0)
        return;
    AddScriptRows(Piece, static_cast<int>(PieceUsed));
    PieceUsed = 0;
}

void BeginRowStream()
{
    PieceUsed = 0;
    ClearScriptRows();
    std::memcpy(Piece, RowHeader, sizeof RowHeader - 1);
    PieceUsed = sizeof RowHeader - 1;
    Piece[PieceUsed++] = '\n';
}

void AddRow(long start, long pass, uint64_t accepted, uint64_t painted)
{
    char row[RowTextSize];
    const size_t size = FormatRow(row, start, pass, accepted, painted);
    if (PieceUsed + size > sizeof Piece)
        FlushRowStream();
    std::memcpy(Piece + PieceUsed, row, size);
    PieceUsed += size;
}
