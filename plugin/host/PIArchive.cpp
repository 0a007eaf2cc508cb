/*
 * Pairs a host archive with its procedure table and closes it if asked.
 */
#include "PIArchive.h"

PIArchive::PIArchive(EPIRECORD* record, EPIOBJ hArchive, SInt32 fCloseArchive)
    : PIObject(record, hArchive), pProcs(record->pArchiveProcs), fClose(fCloseArchive)
{
}

PIArchive::~PIArchive()
{
    if (fClose)
        pProcs->Close(hObject);
}
