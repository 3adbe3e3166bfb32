/* Public interface of the KORVAL2020_DLL settlement engine.
 *
 * A host writes the job file "names.dat" and an input data file into its
 * current directory, calls IKORVAL(4, 0), and reads the report, plot data
 * and trace files that the job file names. The call is not reentrant: a call
 * made while another runs returns StatusBusy at once and touches nothing. */
#ifndef KORVAL_H
#define KORVAL_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define KORVAL_CALL __stdcall
#else
#define KORVAL_CALL
#endif

#if defined(_WIN32)
#if defined(KORVAL2020_DLL_BUILDING)
#define KORVAL_EXPORT __declspec(dllexport)
#else
#define KORVAL_EXPORT __declspec(dllimport)
#endif
#else
#define KORVAL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum KorvalStatus {
    StatusNormal = 0,            /* the analysis ran to its end; every file is written */
    StatusRequestRejected = 1,   /* request code was not 4; no file was touched */
    StatusCurveTooLong = 11,     /* a compressibility curve declares more than 48 pairs */
    StatusLoadedAreaErrors = 12, /* first-group loaded areas failed the shape or level check */
    StatusZeroPressure = 13,     /* a compressibility curve holds a pressure of exactly 0.0 */
    StatusInputError = 14,       /* job or input data file missing, unreadable, malformed or beyond capacity */
    StatusOutputError = 15,      /* a report, plot or trace file could not be created or written */
    StatusBusy = 16              /* another call was still running; nothing was touched */
};

/* Runs one analysis when requestCode is 4; reserved is ignored. */
KORVAL_EXPORT int32_t KORVAL_CALL IKORVAL(int32_t requestCode, int32_t reserved);

#ifdef __cplusplus
}
#endif

#endif
