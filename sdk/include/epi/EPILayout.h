// Layout checks of the contract. The 32-bit offsets are the binding ones;
// a -m32 compile of this header proves them (see tests/sdk).
#pragma once

// Divides the 32-bit offset by 4 to get the slot number, then scales it by the pointer size of
// this build. GetRGB at 52 is slot 13, which is byte 104 with 8-byte pointers.
#define EPI_SLOT(table, field, offset32) \
    static_assert(offsetof(table, field) == (offset32) / 4 * sizeof(void*), #table "::" #field)

EPI_SLOT(EPIPROGRESSPROCS, Begin, 4);
EPI_SLOT(EPIPROGRESSPROCS, Step, 8);
EPI_SLOT(EPIPROGRESSPROCS, End, 12);
EPI_SLOT(EPIABORTPROCS, IsAborted, 4);
EPI_SLOT(EPIOBJECTPROCS, Create, 4);
EPI_SLOT(EPIOBJECTPROCS, Release, 8);

// Slot 1 even though nVersion is only 4 bytes: on 64-bit builds alignment pads it to 8.
EPI_SLOT(EPIOFFSCREENPROCS, Allocate, 4);
EPI_SLOT(EPIOFFSCREENPROCS, Lock, 8);
EPI_SLOT(EPIOFFSCREENPROCS, Unlock, 12);
EPI_SLOT(EPIOFFSCREENPROCS, Free, 16);
EPI_SLOT(EPIOFFSCREENPROCS, GetWidth, 20);
EPI_SLOT(EPIOFFSCREENPROCS, GetHeight, 24);
EPI_SLOT(EPIOFFSCREENPROCS, GetDepth, 28);
// Slots 8 to 12 are reserved, hence the jump from 28 to 52. Resizing a reserved array shifts every
// later slot and fails here.
EPI_SLOT(EPIOFFSCREENPROCS, GetRGB, 52);
EPI_SLOT(EPIOFFSCREENPROCS, GetPixelValue, 56);
EPI_SLOT(EPIOFFSCREENPROCS, SetRGB, 72);
EPI_SLOT(EPIOFFSCREENPROCS, SetPixelValue, 76);
EPI_SLOT(EPIOFFSCREENPROCS, SetPos, 80);
EPI_SLOT(EPIOFFSCREENPROCS, NextPixel, 84);
EPI_SLOT(EPIOFFSCREENPROCS, DrawToPort, 116);
EPI_SLOT(EPIOFFSCREENPROCS, CopyArea, 124);
EPI_SLOT(EPIOFFSCREENPROCS, GetRowBytes, 144);
EPI_SLOT(EPIOFFSCREENPROCS, GetImageCount, 148);
EPI_SLOT(EPIOFFSCREENPROCS, GetBaseAddr, 160);
EPI_SLOT(EPIOFFSCREENPROCS, GetChannelIndex, 176);
EPI_SLOT(EPIOFFSCREENPROCS, StretchArea, 180);
// 46 slots, 368 bytes with 8-byte pointers. This also catches a member added after StretchArea,
// which no offset check would notice.
static_assert(sizeof(EPIOFFSCREENPROCS) == 184 / 4 * sizeof(void*));

EPI_SLOT(EPIHANDLEPROCS, Lock, 16);
EPI_SLOT(EPIHANDLEPROCS, Unlock, 20);
EPI_SLOT(EPIHANDLEPROCS, Dispose, 28);

EPI_SLOT(EPIARCHIVEPROCS, ReadULong, 16);
EPI_SLOT(EPIARCHIVEPROCS, ReadDouble, 24);
EPI_SLOT(EPIARCHIVEPROCS, ReadLong, 32);
EPI_SLOT(EPIARCHIVEPROCS, WriteULong, 52);
EPI_SLOT(EPIARCHIVEPROCS, WriteDouble, 60);
EPI_SLOT(EPIARCHIVEPROCS, WriteLong, 68);
EPI_SLOT(EPIARCHIVEPROCS, IsLoading, 92);
EPI_SLOT(EPIARCHIVEPROCS, Close, 124);

EPI_SLOT(EPIPARAMPROCS, SettingsChanged, 4);
EPI_SLOT(EPIPARAMPROCS, SetValue, 8);
EPI_SLOT(EPIPARAMPROCS, GetValue, 12);
EPI_SLOT(EPICOMPOSITEPROCS, RequestComposite, 4);

#undef EPI_SLOT

// This record and EPIPARAMINFO hold no pointers, so one set of offsets serves both builds.
static_assert(offsetof(EPIFILTERINFO, uSignature) == 8);
static_assert(offsetof(EPIFILTERINFO, uWord12) == 12);
static_assert(offsetof(EPIFILTERINFO, nParamCount) == 16);
static_assert(offsetof(EPIFILTERINFO, szCategory) == 20);
static_assert(offsetof(EPIFILTERINFO, szFilterName) == 84);
static_assert(offsetof(EPIFILTERINFO, uWord148) == 148);

static_assert(offsetof(EPIPARAMINFO, nKind) == 4);
static_assert(offsetof(EPIPARAMINFO, szName) == 8);
// 8 + 64 = 72 is a multiple of 8, so the doubles need no padding whether they align to 4 or 8.
static_assert(offsetof(EPIPARAMINFO, dDefault) == 72);
static_assert(offsetof(EPIPARAMINFO, dMax) == 80);
static_assert(offsetof(EPIPARAMINFO, dMin) == 88);

static_assert(sizeof(tagRECT) == 16);

// EPIRECORD: {field, 32-bit offset, 64-bit offset}.
#define EPI_RECORD_FIELD(field, offset32, offset64) \
    static_assert(offsetof(EPIRECORD, field) == (sizeof(void*) == 4 ? (offset32) : (offset64)), "EPIRECORD::" #field)

// Unlike the tables, the record mixes pointers with 4-byte fields, so its 64-bit offsets cannot be
// scaled from the 32-bit ones and both are spelled out.
EPI_RECORD_FIELD(pProgressProcs, 8, 8);
EPI_RECORD_FIELD(pAbortProcs, 12, 16);
EPI_RECORD_FIELD(pObjectProcs, 16, 24);
EPI_RECORD_FIELD(pOffscreenProcs, 20, 32);
EPI_RECORD_FIELD(pArchiveProcs, 28, 48);
EPI_RECORD_FIELD(pHandleProcs, 32, 56);
EPI_RECORD_FIELD(pParamProcs, 36, 64);
EPI_RECORD_FIELD(pCompositeProcs, 40, 72);
EPI_RECORD_FIELD(pFilterInfo, 48, 88);
EPI_RECORD_FIELD(pParamInfo, 52, 96);
EPI_RECORD_FIELD(nParamIndex, 56, 104);
// On 64-bit builds 4 bytes of padding follow nParamIndex: 104 + 4 = 108, rounded up to 112.
EPI_RECORD_FIELD(hSettings, 60, 112);
EPI_RECORD_FIELD(pdParamValues, 64, 120);
EPI_RECORD_FIELD(hDstOffscreen, 72, 136);
EPI_RECORD_FIELD(rcRender, 80, 152);
EPI_RECORD_FIELD(dScale, 104, 176);
EPI_RECORD_FIELD(nOriginX, 112, 184);
EPI_RECORD_FIELD(nOriginY, 116, 188);
EPI_RECORD_FIELD(hArchive, 120, 192);
EPI_RECORD_FIELD(hDialogWindow, 132, 208);
EPI_RECORD_FIELD(pDialog, 136, 216);
EPI_RECORD_FIELD(uDialogFlags, 140, 224);
EPI_RECORD_FIELD(nDialogNotify, 144, 228);
EPI_RECORD_FIELD(nDialogResult, 148, 232);
EPI_RECORD_FIELD(hCompositeImage, 160, 248);
EPI_RECORD_FIELD(pnShowPreview, 168, 264);
EPI_RECORD_FIELD(nCompositeAvailable, 172, 272);
EPI_RECORD_FIELD(abReserved176, 176, 276);
// The tail is 460 - 176 = 284 bytes in both builds, and 276 + 284 = 560. As 460 is not a multiple
// of 8, the 32-bit size holds only where doubles align to 4, as on i386 Linux.
static_assert(sizeof(EPIRECORD) == (sizeof(void*) == 4 ? EPI_RECORD_SIZE_32 : 560));

#undef EPI_RECORD_FIELD
