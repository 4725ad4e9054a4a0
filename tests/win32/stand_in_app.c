/* Stands in for the application library: the stand-in engine shows its text on the card, which
   proves that data/app.so beside the program was loaded. */
#include <stddef.h>

__declspec(dllexport) const wchar_t *stand_in_card_text(void)
{
    return L"Corvane";
}
