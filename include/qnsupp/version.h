/**
 * \defgroup qnsupp_version qnsupp/version.h - the version of libqnsupp a driver was compiled against.
 *
 * \details Sources: src/foundation/version.cpp. The version is kept here only: CMake
 * reads it for the project version and the SONAME.
 *
 * The macros give the version of these headers; qn_version gives the version
 * of the library actually loaded, so a driver can compare the two when it is
 * loaded. Libraries with the same major version are compatible with each
 * other (SONAME libqnsupp.so.\<major\>). Nothing here allocates; qn_version is
 * safe to call from any thread at any time.
 * @{
 */
#ifndef QNSUPP_VERSION_H
#define QNSUPP_VERSION_H

#include "qnsupp/common.h"

#define QN_VERSION_MAJOR 1
#define QN_VERSION_MINOR 0
#define QN_VERSION_PATCH 0
#define QN_VERSION_STRING "1.0.0"

QN_BEGIN_DECLS

/**
 * \brief The version of the loaded library as "major.minor.patch", e.g. "1.0.0".
 *
 * Requires nothing.
 *
 * \return a text in static storage, never null; the caller must not change or release it.
 *
 * Posts nothing.
 */
QN_API const char *qn_version(void);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_VERSION_H */
