// The page's entry: hands run control the page's window operations. The
// rest happens when the page's script calls in (PageControl.h, PageRows.h).

#include "PageControl.h"

int main()
{
    SetWindowOperations(PageOperations());
    return 0;
}
