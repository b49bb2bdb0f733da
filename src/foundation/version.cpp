// The version of the loaded library, for drivers that check it at load time.
#include "qnsupp/version.h"

extern "C" QN_API const char *qn_version(void) { return QN_VERSION_STRING; }
