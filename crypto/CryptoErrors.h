/*
 * Declares exception types that share one root below Exception, so that a handler can catch a
 * single failure, one area's failures through its branch, or the whole cryptosystem's through the
 * root. A type has to be declared before it serves as a base, which is why the root comes first
 * and each branch precedes its leaves.
 */
#pragma once
// The cryptosystem's exception tree. Every branch is declared here; each unit adds its own leaves.
#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EQORCryptoSys, Exception);

TM_DECLARE_EXCEPTION(EBitArray, EQORCryptoSys);
TM_DECLARE_EXCEPTION(EBitArrayInvalidIndex, EBitArray);
TM_DECLARE_EXCEPTION(EBitArrayInvalidOperation, EBitArray);
TM_DECLARE_EXCEPTION(EBitArrayTooLong, EBitArray);
TM_DECLARE_EXCEPTION(EBitArrayZeroLength, EBitArray);
TM_DECLARE_EXCEPTION(EBitArrayStreamSaveFailure, EBitArray);
TM_DECLARE_EXCEPTION(EBitArrayStreamLoadFailure, EBitArray);

TM_DECLARE_EXCEPTION(ECRC32, EQORCryptoSys);
TM_DECLARE_EXCEPTION(ECRC32IllegalDataAccess, ECRC32);

TM_DECLARE_EXCEPTION(EBitQueue, EQORCryptoSys);
TM_DECLARE_EXCEPTION(ECombiner, EQORCryptoSys);
TM_DECLARE_EXCEPTION(EExponentiator, EQORCryptoSys);
TM_DECLARE_EXCEPTION(EKey, EQORCryptoSys);
TM_DECLARE_EXCEPTION(EMixGen, EQORCryptoSys);
TM_DECLARE_EXCEPTION(EPowerTable, EQORCryptoSys);
TM_DECLARE_EXCEPTION(EQORCrypto, EQORCryptoSys);
TM_DECLARE_EXCEPTION(EQORHeader, EQORCryptoSys);
TM_DECLARE_EXCEPTION(EShiftReg, EQORCryptoSys);

}  // namespace tesser
