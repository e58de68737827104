// The page's entry: hands run control the page's window operations and the
// script the exact curves. The rest happens when the page's script calls in
// (PageControl.h).

#include "PageControl.h"
#include "PageExact.h"

int main()
{
    SetWindowOperations(PageOperations());
    HandExactCurvesToScript();
    return 0;
}
