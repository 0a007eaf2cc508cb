#include "epi/EPI.h"

// Hosts that treat a bundle as an executable image look for main; it has
// nothing to do.
EPI_EXPORT int main()
{
    return 0;
}
