/* Linked against zlib1.dll on purpose: the import check must refuse it. */
#include <zlib.h>
int main(void) { return zlibVersion()[0] == '1' ? 0 : 1; }
